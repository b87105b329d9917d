#pragma once
// Test filter classes that join the class registry and the mapper (in the
// test's fresh registry hive) for as long as the object lives.

#include <functional>

#include "platform/directshow/graph/FilterMapper.h"
#include "platform/directshow/tests/DShowTestSupport.h"

namespace dstest {

class RegisteredClass {
public:
    // Registers `create` under clsid with a mapper entry of one input pin
    // taking `inputs` (and, when given, an output pin giving `outputs`).
    RegisteredClass(REFCLSID clsid, const std::u16string& name, DWORD merit,
                    std::vector<std::pair<GUID, GUID>> inputs, std::vector<std::pair<GUID, GUID>> outputs,
                    std::function<CUnknown*()> create);
    ~RegisteredClass();
    RegisteredClass(const RegisteredClass&) = delete;
    RegisteredClass& operator=(const RegisteredClass&) = delete;

private:
    DWORD m_cookie = 0;
    IClassFactory* m_factory = nullptr;
};

// A renderer of one major and subtype that keeps nothing.
CUnknown* MakeSink(const GUID& major, const GUID& subtype, REFCLSID clsid = GUID_NULL);
// A transform that takes a major type and gives the same (a filter that
// intelligent connection could chain for ever).
CUnknown* MakeLoop(const GUID& major);
// The output of a push source: `count` samples of the major type, each
// holding its number (a 32-bit int) and timed 10 ms apart, delayMs apart in
// real time.
class NumberStream final : public CSourceStream {
public:
    NumberStream(HRESULT* phr, CSource* filter, const GUID& major, int count, int delayMs = 0);

protected:
    HRESULT GetMediaType(CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES*) override;
    HRESULT OnThreadCreate() override;
    HRESULT FillBuffer(IMediaSample* sample) override;

private:
    GUID m_major;
    int m_count;
    int m_delayMs;
    int m_next = 0;
};

// A push source of numbered samples of the major type.
CUnknown* MakeNumberSource(const GUID& major, int count);

} // namespace dstest

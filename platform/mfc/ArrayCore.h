#pragma once
// Element storage of the class library's arrays: a block of m_nMaxSize
// elements of which the first m_nSize are in use, grown in steps of
// nGrowBy (-1: an eighth of the size, at least 4 and at most 1024).
// Indexes outside the array and allocation failures raise CMemoryException.

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/mfc/AfxDefs.h"
#include "platform/mfc/CString.h"

namespace kn::mfc {

template <class T> struct ArrayStore {
    T*& data;
    INT_PTR& size;
    INT_PTR& maxSize;
    INT_PTR& growBy;

    static T* Allocate(INT_PTR n) {
        if (n <= 0)
            return nullptr;
        if (static_cast<size_t>(n) > static_cast<size_t>(-1) / 2 / sizeof(T))
            ThrowMemory();
        void* p = ::operator new(static_cast<size_t>(n) * sizeof(T), std::nothrow);
        if (!p)
            ThrowMemory();
        return static_cast<T*>(p);
    }

    static void Construct(T* p, INT_PTR n) {
        for (INT_PTR i = 0; i < n; ++i)
            new (p + i) T();
    }

    static void Destroy(T* p, INT_PTR n) {
        if constexpr (!std::is_trivially_destructible_v<T>)
            for (INT_PTR i = 0; i < n; ++i)
                p[i].~T();
    }

    // Moves the first n elements of from into the raw block to.
    static void Relocate(T* to, T* from, INT_PTR n) {
        if constexpr (std::is_trivially_copyable_v<T>) {
            if (n > 0)
                std::memcpy(static_cast<void*>(to), static_cast<const void*>(from),
                            static_cast<size_t>(n) * sizeof(T));
        } else {
            for (INT_PTR i = 0; i < n; ++i) {
                new (to + i) T(std::move(from[i]));
                from[i].~T();
            }
        }
    }

    void Reserve(INT_PTR nNewMax) {
        T* pNew = Allocate(nNewMax);
        Relocate(pNew, data, size);
        ::operator delete(data);
        data = pNew;
        maxSize = nNewMax;
    }

    void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1) {
        if (nNewSize < 0)
            ThrowMemory();
        if (nGrowBy >= 0)
            growBy = nGrowBy;
        if (nNewSize == 0) {
            Destroy(data, size);
            ::operator delete(data);
            data = nullptr;
            size = maxSize = 0;
        } else if (nNewSize <= maxSize) {
            if (nNewSize > size)
                Construct(data + size, nNewSize - size);
            else
                Destroy(data + nNewSize, size - nNewSize);
            size = nNewSize;
        } else {
            INT_PTR nStep = growBy;
            if (nStep <= 0) {
                nStep = size / 8;
                nStep = nStep < 4 ? 4 : (nStep > 1024 ? 1024 : nStep);
            }
            INT_PTR nNewMax = maxSize + nStep;
            if (nNewMax < nNewSize)
                nNewMax = nNewSize;
            Reserve(nNewMax);
            Construct(data + size, nNewSize - size);
            size = nNewSize;
        }
    }

    void FreeExtra() {
        if (size == maxSize)
            return;
        if (size == 0) {
            ::operator delete(data);
            data = nullptr;
            maxSize = 0;
            return;
        }
        Reserve(size);
    }

    void CheckIndex(INT_PTR nIndex) const {
        if (nIndex < 0 || nIndex >= size)
            ThrowMemory();
    }

    // Opens nCount default elements at nIndex (beyond the end: the array
    // grows to nIndex + nCount).
    void OpenGap(INT_PTR nIndex, INT_PTR nCount) {
        if (nIndex < 0 || nCount < 0 || nCount > INTPTR_MAX / 2 - nIndex)
            ThrowMemory();
        if (nCount == 0)
            return;
        if (nIndex >= size) {
            SetSize(nIndex + nCount);
            return;
        }
        INT_PTR nOldSize = size;
        SetSize(size + nCount);
        // Shift the tail up, then reset the opened slots.
        for (INT_PTR i = nOldSize - 1; i >= nIndex; --i)
            data[i + nCount] = std::move(data[i]);
        for (INT_PTR i = nIndex; i < nIndex + nCount; ++i)
            data[i] = T();
    }

    void RemoveAt(INT_PTR nIndex, INT_PTR nCount) {
        if (nIndex < 0 || nCount < 0 || nIndex > size || nCount > size - nIndex)
            ThrowMemory();
        for (INT_PTR i = nIndex; i + nCount < size; ++i)
            data[i] = std::move(data[i + nCount]);
        Destroy(data + size - nCount, nCount);
        size -= nCount;
    }
};

} // namespace kn::mfc

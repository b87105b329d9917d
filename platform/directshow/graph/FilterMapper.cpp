/*
 * Keeps the list of filters that can be created, together with the media types their pins take and
 * a merit that ranks them. Entries come from two places: a table in memory filled by
 * AddBuiltinFilter, and registry keys under a category's Instance key, whose pin data is stored as
 * a compact byte string. MapperFilters merges the two, and both MatchInputTypes and the COM mapper
 * object search the merged list, highest merit first. The registry is read again on each search,
 * so a filter registered through the mapper object is found by the next one.
 */
#include "platform/directshow/graph/FilterMapper.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/com/ClassRegistry.h"
#include "platform/com/CodePages.h"
#include "platform/com/Moniker.h"
#include "platform/kernel/Registry.h"

namespace kn::dshow {

namespace {

// Stands first in the encoded data. DecodeFilterData refuses any other value, so a change to the
// layout needs a new number, and entries already stored would then be skipped.
constexpr DWORD kFormatVersion = 1;
// Limits of a parsed entry: far beyond any real filter.
constexpr DWORD kMaxPins = 64;
// Checked before the types are read, so a damaged count cannot make the decoder build a huge list.
constexpr DWORD kMaxTypes = 256;

struct Builtins {
    std::mutex lock;
    std::vector<MapperEntry> entries;
};

// Created on first use and never deleted. Filters can thus be added while other static objects are
// still being constructed, and the table outlasts the destructors that run at exit.
Builtins& BuiltinTable() {
    static Builtins* table = new Builtins;
    return *table;
}

// Writes the lowest byte first whatever the machine's byte order, as Reader::Dword expects:
// 0x00200000 becomes 00 00 20 00.
void PutDword(std::vector<BYTE>& out, DWORD v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

// Field by field and not as a memory copy, so that Data1 to Data3 have a fixed byte order. Data4
// is a byte array and goes out as it is; the total is 16 bytes.
void PutGuid(std::vector<BYTE>& out, REFGUID g) {
    PutDword(out, g.Data1);
    out.push_back(static_cast<BYTE>(g.Data2));
    out.push_back(static_cast<BYTE>(g.Data2 >> 8));
    out.push_back(static_cast<BYTE>(g.Data3));
    out.push_back(static_cast<BYTE>(g.Data3 >> 8));
    out.insert(out.end(), g.Data4, g.Data4 + 8);
}

// A cursor over encoded data it does not own. Each read checks the bytes left before it touches
// them, and a failed read leaves the cursor where it was.
struct Reader {
    const BYTE* p;
    size_t left;
    bool Dword(DWORD* v) {
        if (left < 4)
            return false;
        *v = static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
             (static_cast<DWORD>(p[3]) << 24);
        p += 4;
        left -= 4;
        return true;
    }
    bool Guid(GUID* g) {
        if (left < 16)
            return false;
        // The check above covers all 16 bytes, so this read cannot fail. It moves p on by 4, which
        // is why Data2 starts at p[0] and 12 bytes remain to be skipped.
        DWORD d1;
        Dword(&d1);
        g->Data1 = d1;
        g->Data2 = static_cast<WORD>(p[0] | (p[1] << 8));
        g->Data3 = static_cast<WORD>(p[2] | (p[3] << 8));
        std::memcpy(g->Data4, p + 4, 8);
        p += 12;
        left -= 12;
        return true;
    }
};

// A null category means the legacy filter category, as in HiveFilters; both must build the same
// path or written entries would not be found again.
std::string InstanceKey(const CLSID* category, const std::u16string& instance) {
    return "CLSID\\" + GuidText(category ? *category : CLSID_LegacyAmFilterCategory) + "\\Instance\\" +
           FromOle(instance);
}

bool ReadText(HKEY key, const char* name, std::string* out) {
    char buffer[1024];
    // One byte is held back for the terminator, because a registry string need not be stored with
    // one. Text of more than 1023 bytes does not fit, and the read fails.
    DWORD type = 0, size = sizeof(buffer) - 1;
    if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    buffer[size < sizeof(buffer) ? size : sizeof(buffer) - 1] = 0;
    *out = buffer;
    return true;
}

// One hive entry; false when it does not parse.
bool ReadHiveEntry(HKEY key, MapperEntry* entry) {
    // The class and the pin data are required. A missing FriendlyName only leaves the entry
    // without a name.
    std::string clsidText, name;
    if (!ReadText(key, "CLSID", &clsidText))
        return false;
    std::u16string wide = ToOle(clsidText);
    if (FAILED(CLSIDFromString(wide.c_str(), &entry->clsid)))
        return false;
    if (ReadText(key, "FriendlyName", &name))
        entry->name = ToOle(name);
    // Asks for the type and size alone, so the buffer can be made to fit. Data of more than 1 MiB
    // is refused before memory is set aside for it.
    DWORD type = 0, size = 0;
    if (RegQueryValueEx(key, "FilterData", nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_BINARY ||
        size > 1 << 20)
        return false;
    std::vector<BYTE> data(size);
    if (RegQueryValueEx(key, "FilterData", nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
        return false;
    // size now holds the number of bytes the second call returned, which is the length that counts
    // for the decoder.
    return DecodeFilterData(data.data(), size, &entry->merit, &entry->pins);
}

// Reads the category's registrations in the order the registry lists them. A missing Instance key
// gives an empty list, and a subkey that does not open or parse is passed over without ending the
// search.
std::vector<MapperEntry> HiveFilters(const CLSID* category) {
    std::vector<MapperEntry> out;
    std::string path = "CLSID\\" + GuidText(category ? *category : CLSID_LegacyAmFilterCategory) + "\\Instance";
    HKEY instances = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &instances) != ERROR_SUCCESS)
        return out;
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD length = sizeof(name);
        if (RegEnumKeyEx(instances, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY key = nullptr;
        if (RegOpenKeyEx(instances, name, 0, KEY_READ, &key) != ERROR_SUCCESS)
            continue;
        MapperEntry entry;
        if (ReadHiveEntry(key, &entry))
            out.push_back(std::move(entry));
        RegCloseKey(key);
    }
    RegCloseKey(instances);
    return out;
}

// GUID_NULL on either side is a wildcard. A filter registered with a null subtype takes every
// subtype of its major type, and a caller can leave a type open in the same way.
bool Matches(REFGUID wanted, REFGUID offered) {
    return IsEqualGUID(wanted, GUID_NULL) || IsEqualGUID(offered, GUID_NULL) || IsEqualGUID(wanted, offered);
}

// True when one input pin lists a pair that fits one wanted pair. Major and minor type must fit
// within the same pair; hits from two different pairs do not add up. A pin that lists no types
// matches nothing, and an empty wanted list gives false.
bool TakesType(const MapperEntry& entry, const std::vector<std::pair<GUID, GUID>>& types) {
    for (const MapperPin& pin : entry.pins) {
        if (pin.flags & REG_PINFLAG_B_OUTPUT)
            continue;
        for (const auto& [major, minor] : pin.types)
            for (const auto& [wantMajor, wantMinor] : types)
                if (Matches(wantMajor, major) && Matches(wantMinor, minor))
                    return true;
    }
    return false;
}

} // namespace

std::string GuidText(REFGUID guid) {
    // The text form is 38 characters with braces and hyphens, plus the terminator, so 40 is
    // enough.
    OLECHAR wide[40];
    StringFromGUID2(guid, wide, 40);
    return FromOle(wide);
}

// Does not look for duplicates: adding the same class twice gives two entries. The lock lets
// filters be added while another thread takes its copy in MapperFilters.
void AddBuiltinFilter(MapperEntry entry) {
    Builtins& table = BuiltinTable();
    std::lock_guard<std::mutex> g(table.lock);
    table.entries.push_back(std::move(entry));
}

// Returns a copy, which the caller may sort or move from freely. Built-in filters belong to the
// legacy category alone, so for another category the list comes from the registry only.
std::vector<MapperEntry> MapperFilters(const CLSID* category) {
    std::vector<MapperEntry> out;
    if (!category || IsEqualGUID(*category, CLSID_LegacyAmFilterCategory)) {
        Builtins& table = BuiltinTable();
        std::lock_guard<std::mutex> g(table.lock);
        // Copied under the lock, which ends with this block, so the slower registry reading below
        // does not hold up AddBuiltinFilter.
        out = table.entries;
    }
    // The replacement takes over the old entry's place in the list, which matters later for
    // entries of equal merit. Because the search covers the whole list so far, the later of two
    // registrations with the same class wins as well.
    for (MapperEntry& entry : HiveFilters(category)) {
        // A registration of a built-in class replaces the built-in entry.
        auto same = std::find_if(out.begin(), out.end(),
                                 [&](const MapperEntry& e) { return IsEqualCLSID(e.clsid, entry.clsid); });
        if (same != out.end())
            *same = std::move(entry);
        else
            out.push_back(std::move(entry));
    }
    return out;
}

// minMerit is inclusive: with a limit of 0x400000, an entry of exactly that merit stays. An empty
// list of types finds nothing, since TakesType then has nothing to match.
std::vector<MapperEntry> MatchInputTypes(const std::vector<std::pair<GUID, GUID>>& types, DWORD minMerit) {
    std::vector<MapperEntry> out;
    for (MapperEntry& entry : MapperFilters(nullptr))
        if (entry.merit >= minMerit && TakesType(entry, types))
            out.push_back(std::move(entry));
    // The stable sort keeps entries of equal merit in the order MapperFilters gave, so the outcome
    // is the same from call to call.
    std::stable_sort(out.begin(), out.end(),
                     [](const MapperEntry& a, const MapperEntry& b) { return a.merit > b.merit; });
    return out;
}

// Layout: version, merit and pin count, then for each pin its flags, instances, type count and
// category, followed by the type pairs. One pin with one type takes 12 + 28 + 32 = 72 bytes.
// DecodeFilterData reads in this same order, so the two must change together.
std::vector<BYTE> EncodeFilterData(DWORD merit, const std::vector<MapperPin>& pins) {
    std::vector<BYTE> out;
    PutDword(out, kFormatVersion);
    PutDword(out, merit);
    PutDword(out, static_cast<DWORD>(pins.size()));
    for (const MapperPin& pin : pins) {
        PutDword(out, pin.flags);
        PutDword(out, pin.instances);
        PutDword(out, static_cast<DWORD>(pin.types.size()));
        PutGuid(out, pin.category);
        for (const auto& [major, minor] : pin.types) {
            PutGuid(out, major);
            PutGuid(out, minor);
        }
    }
    return out;
}

// The reverse of EncodeFilterData. On failure merit and pins may already hold part of the result,
// so a caller must not use them unless this returns true.
bool DecodeFilterData(const BYTE* data, size_t size, DWORD* merit, std::vector<MapperPin>* pins) {
    if (!data)
        return false;
    Reader r{data, size};
    DWORD version = 0, count = 0;
    if (!r.Dword(&version) || version != kFormatVersion || !r.Dword(merit) || !r.Dword(&count) || count > kMaxPins)
        return false;
    pins->clear();
    for (DWORD i = 0; i < count; ++i) {
        MapperPin pin;
        DWORD types = 0;
        if (!r.Dword(&pin.flags) || !r.Dword(&pin.instances) || !r.Dword(&types) || types > kMaxTypes ||
            !r.Guid(&pin.category))
            return false;
        // A type is a pair of GUIDs, 32 bytes, so 3 types need 96 bytes. With this checked up
        // front, the Guid calls in the loop cannot run short and their results need no test.
        if (r.left < static_cast<size_t>(types) * 32)
            return false;
        for (DWORD t = 0; t < types; ++t) {
            GUID major, minor;
            r.Guid(&major);
            r.Guid(&minor);
            pin.types.emplace_back(major, minor);
        }
        pins->push_back(std::move(pin));
    }
    // Leftover bytes mean that the counts do not fit the data, so such an entry is refused too.
    return r.left == 0;
}

// Opens the key if it exists, so registering the same instance again overwrites its values.
HRESULT WriteMapperEntry(const CLSID* category, const std::u16string& instance, const MapperEntry& entry) {
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CLASSES_ROOT, InstanceKey(category, instance).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                       &key, nullptr) != ERROR_SUCCESS)
        return E_FAIL;
    std::string name = FromOle(entry.name);
    std::string clsid = GuidText(entry.clsid);
    std::vector<BYTE> data = EncodeFilterData(entry.merit, entry.pins);
    // The && chain stops at the first write that fails. FilterData comes last, so a new entry that
    // was only partly written lacks it and is skipped by ReadHiveEntry. The string sizes count the
    // terminator.
    bool ok = RegSetValueEx(key, "FriendlyName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                            static_cast<DWORD>(name.size() + 1)) == ERROR_SUCCESS &&
              RegSetValueEx(key, "CLSID", 0, REG_SZ, reinterpret_cast<const BYTE*>(clsid.c_str()),
                            static_cast<DWORD>(clsid.size() + 1)) == ERROR_SUCCESS &&
              RegSetValueEx(key, "FilterData", 0, REG_BINARY, data.data(), static_cast<DWORD>(data.size())) ==
                  ERROR_SUCCESS;
    RegCloseKey(key);
    return ok ? S_OK : E_FAIL;
}

// Deletes the instance key with all that is below it. An entry that was not there gives S_FALSE,
// which still counts as success, so removing twice does no harm.
HRESULT RemoveMapperEntry(const CLSID* category, const std::u16string& instance) {
    LSTATUS status = RegDeleteTree(HKEY_CLASSES_ROOT, InstanceKey(category, instance).c_str());
    return status == ERROR_SUCCESS ? S_OK : status == ERROR_FILE_NOT_FOUND ? S_FALSE : E_FAIL;
}

namespace {

// Creates a registered filter when its moniker is bound.
class FilterSource final : public MonikerSource {
public:
    // Keeps just the class, so listing filters creates none of them. A filter comes into being
    // only when a client binds its moniker.
    explicit FilterSource(REFCLSID clsid) : clsid_(clsid) {}
    HRESULT Bind(REFIID riid, void** ppv) override {
        return CoCreateInstance(clsid_, nullptr, CLSCTX_INPROC_SERVER, riid, ppv);
    }

private:
    CLSID clsid_;
};

// The string is a fresh BSTR that belongs to the returned VARIANT; whoever ends up with the value
// has to clear it.
VARIANT TextValue(const std::u16string& text) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text.c_str());
    return v;
}

class CFilterMapper2 final : public CUnknown, public IFilterMapper2 {
public:
    explicit CFilterMapper2(LPUNKNOWN pUnk) : CUnknown("Filter mapper", pUnk) {}

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IFilterMapper2))
            return GetInterface(static_cast<IFilterMapper2*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }

    // A category is stored like a filter, as an instance below the category of categories, with
    // its own class as the key name. A null Description gives an empty name.
    STDMETHODIMP CreateCategory(REFCLSID clsidCategory, DWORD dwCategoryMerit, LPCWSTR Description) override {
        std::string key = "CLSID\\" + GuidText(CLSID_ActiveMovieCategories) + "\\Instance\\" + GuidText(clsidCategory);
        HKEY k = nullptr;
        if (RegCreateKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) !=
            ERROR_SUCCESS)
            return E_FAIL;
        std::string name = Description ? FromOle(Description) : std::string();
        std::string clsid = GuidText(clsidCategory);
        RegSetValueEx(k, "FriendlyName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                      static_cast<DWORD>(name.size() + 1));
        RegSetValueEx(k, "CLSID", 0, REG_SZ, reinterpret_cast<const BYTE*>(clsid.c_str()),
                      static_cast<DWORD>(clsid.size() + 1));
        RegSetValueEx(k, "Merit", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwCategoryMerit), 4);
        RegCloseKey(k);
        return S_OK;
    }

    STDMETHODIMP UnregisterFilter(const CLSID* pclsidCategory, LPCOLESTR szInstance, REFCLSID Filter) override {
        // The same default as in RegisterFilter, so a filter registered without an instance name
        // can be removed without one.
        std::u16string instance = szInstance ? std::u16string(szInstance) : ToOle(GuidText(Filter));
        return RemoveMapperEntry(pclsidCategory, instance);
    }

    STDMETHODIMP RegisterFilter(REFCLSID clsidFilter, LPCWSTR Name, IMoniker** ppMoniker, const CLSID* pclsidCategory,
                                LPCOLESTR szInstance, const REGFILTER2* prf2) override {
        if (ppMoniker)
            *ppMoniker = nullptr;
        if (!prf2 || !Name)
            return E_POINTER;
        MapperEntry entry;
        entry.clsid = clsidFilter;
        entry.name = Name;
        entry.merit = prf2->dwMerit;
        // Version 1 describes a pin with separate booleans, which become the flag bits that
        // version 2 passes directly. It has no instance count or category to copy.
        if (prf2->dwVersion == 1) {
            for (ULONG i = 0; i < prf2->cPins; ++i) {
                const REGFILTERPINS& p = prf2->rgPins[i];
                MapperPin pin;
                pin.flags = (p.bRendered ? REG_PINFLAG_B_RENDERER : 0) | (p.bOutput ? REG_PINFLAG_B_OUTPUT : 0) |
                            (p.bZero ? REG_PINFLAG_B_ZERO : 0) | (p.bMany ? REG_PINFLAG_B_MANY : 0);
                // A null type pointer becomes GUID_NULL, which Matches treats as a wildcard, so it
                // means any type.
                for (UINT t = 0; t < p.nMediaTypes; ++t)
                    pin.types.emplace_back(p.lpMediaType[t].clsMajorType ? *p.lpMediaType[t].clsMajorType : GUID_NULL,
                                           p.lpMediaType[t].clsMinorType ? *p.lpMediaType[t].clsMinorType : GUID_NULL);
                entry.pins.push_back(std::move(pin));
            }
        } else if (prf2->dwVersion == 2) {
            for (ULONG i = 0; i < prf2->cPins2; ++i) {
                const REGFILTERPINS2& p = prf2->rgPins2[i];
                MapperPin pin;
                pin.flags = p.dwFlags;
                pin.instances = p.cInstances;
                pin.category = p.clsPinCategory ? *p.clsPinCategory : GUID_NULL;
                for (UINT t = 0; t < p.nMediaTypes; ++t)
                    pin.types.emplace_back(p.lpMediaType[t].clsMajorType ? *p.lpMediaType[t].clsMajorType : GUID_NULL,
                                           p.lpMediaType[t].clsMinorType ? *p.lpMediaType[t].clsMinorType : GUID_NULL);
                entry.pins.push_back(std::move(pin));
            }
        } else {
            return E_INVALIDARG;
        }
        // The decoder refuses more pins than this, so such an entry could be written but not read
        // back.
        if (entry.pins.size() > kMaxPins)
            return E_INVALIDARG;
        std::u16string instance = szInstance ? std::u16string(szInstance) : ToOle(GuidText(clsidFilter));
        return WriteMapperEntry(pclsidCategory, instance, entry);
    }

    STDMETHODIMP EnumMatchingFilters(IEnumMoniker** ppEnum, DWORD, BOOL, DWORD dwMerit, BOOL bInputNeeded,
                                     DWORD cInputTypes, const GUID* pInputTypes, const REGPINMEDIUM*, const CLSID*,
                                     BOOL, BOOL bOutputNeeded, DWORD cOutputTypes, const GUID* pOutputTypes,
                                     const REGPINMEDIUM*, const CLSID*) override {
        if (!ppEnum)
            return E_POINTER;
        *ppEnum = nullptr;
        std::vector<std::pair<GUID, GUID>> inputs, outputs;
        // The array holds pairs of major and minor type and the count is in pairs: a count of 2
        // reads four GUIDs. A null array is taken as no types given.
        for (DWORD i = 0; pInputTypes && i < cInputTypes; ++i)
            inputs.emplace_back(pInputTypes[2 * i], pInputTypes[2 * i + 1]);
        for (DWORD i = 0; pOutputTypes && i < cOutputTypes; ++i)
            outputs.emplace_back(pOutputTypes[2 * i], pOutputTypes[2 * i + 1]);
        std::vector<MapperEntry> all = MapperFilters(nullptr);
        std::stable_sort(all.begin(), all.end(),
                         [](const MapperEntry& a, const MapperEntry& b) { return a.merit > b.merit; });
        std::vector<IMoniker*> monikers;
        for (const MapperEntry& entry : all) {
            if (entry.merit < dwMerit)
                continue;
            // Each pin sets one of the two flags by its direction, so a filter with both kinds of
            // pin passes both tests below.
            bool hasInput = false, hasOutput = false;
            for (const MapperPin& pin : entry.pins)
                ((pin.flags & REG_PINFLAG_B_OUTPUT) ? hasOutput : hasInput) = true;
            if (bInputNeeded && !hasInput)
                continue;
            if (bOutputNeeded && !hasOutput)
                continue;
            // An empty list means that the caller set no condition. It has to be tested first,
            // because TakesType would turn down every filter for it.
            if (!inputs.empty() && !TakesType(entry, inputs))
                continue;
            // The output counterpart of TakesType, which looks at input pins only. One fitting
            // pair on one output pin is enough.
            if (!outputs.empty()) {
                bool gives = false;
                for (const MapperPin& pin : entry.pins)
                    if (pin.flags & REG_PINFLAG_B_OUTPUT)
                        for (const auto& [major, minor] : pin.types)
                            for (const auto& [wm, wn] : outputs)
                                gives = gives || (Matches(wm, major) && Matches(wn, minor));
                if (!gives)
                    continue;
            }
            // These property names are the value names WriteMapperEntry uses, so built-in and
            // registered filters look alike to a client that reads the moniker's properties.
            std::vector<std::pair<std::u16string, VARIANT>> values;
            values.emplace_back(u"FriendlyName", TextValue(entry.name));
            values.emplace_back(u"CLSID", TextValue(ToOle(GuidText(entry.clsid))));
            IMoniker* moniker = nullptr;
            // A filter whose moniker cannot be made is left out, and the others are still listed
            // in order of merit.
            if (SUCCEEDED(CreateFunctionMoniker(std::make_shared<FilterSource>(entry.clsid), std::move(values),
                                                u"@filter:" + ToOle(GuidText(entry.clsid)), &moniker)))
                monikers.push_back(moniker);
        }
        return CreateMonikerEnumerator(std::move(monikers), ppEnum);
    }
};

} // namespace

// Returns null when memory runs out, since the nothrow form of new does not throw.
CUnknown* CreateFilterMapper(LPUNKNOWN pUnk, HRESULT*) {
    return new (std::nothrow) CFilterMapper2(pUnk);
}

} // namespace kn::dshow

#pragma once
// The filter mapper: which filters exist, with their merit and the media
// types of their pins, for intelligent connection and for the registration
// of filter servers.
//
// Entries come from two places: the layer's own filters, added at load
// (AddBuiltinFilter), and filters registered in the registry hive under
//   HKEY_CLASSES_ROOT\CLSID\{category}\Instance\{instance}
// with the values "FriendlyName" (text), "CLSID" (text) and "FilterData"
// (binary, little-endian, in this layer's own form):
//   DWORD version (1), DWORD merit, DWORD pin count, then for each pin:
//   DWORD flags (REG_PINFLAG_*), DWORD instances, DWORD type count,
//   GUID category (all zero for none), and for each type GUID major, GUID
//   minor.
// The hive is anybody's to write: an entry that does not parse (short,
// too many pins or types, bytes left over, a CLSID that is not one) is
// skipped.

#include <string>
#include <utility>
#include <vector>

#include "platform/directshow/core/ComBase.h"
#include "platform/directshow/core/DShowInterfaces.h"

namespace kn::dshow {

struct MapperPin {
    DWORD flags = 0;
    DWORD instances = 0;
    CLSID category = GUID_NULL;
    std::vector<std::pair<GUID, GUID>> types; // major, minor; GUID_NULL matches any
};

struct MapperEntry {
    CLSID clsid = GUID_NULL;
    std::u16string name;
    DWORD merit = 0;
    std::vector<MapperPin> pins;
};

// Adds one of the layer's own filters (category: legacy filters).
KN_EXPORT void AddBuiltinFilter(MapperEntry entry);
// Every filter of the category (legacy filters when null): the built-in
// ones first, then the hive's.
KN_EXPORT std::vector<MapperEntry> MapperFilters(const CLSID* category = nullptr);
// Filters of at least minMerit with an input pin that takes one of the
// types, highest merit first (stable among equal merits).
KN_EXPORT std::vector<MapperEntry> MatchInputTypes(const std::vector<std::pair<GUID, GUID>>& types, DWORD minMerit);

// The binary form above.
KN_EXPORT std::vector<BYTE> EncodeFilterData(DWORD merit, const std::vector<MapperPin>& pins);
KN_EXPORT bool DecodeFilterData(const BYTE* data, size_t size, DWORD* merit, std::vector<MapperPin>* pins);

// Writes or removes a hive entry.
KN_EXPORT HRESULT WriteMapperEntry(const CLSID* category, const std::u16string& instance, const MapperEntry& entry);
KN_EXPORT HRESULT RemoveMapperEntry(const CLSID* category, const std::u16string& instance);

// The mapper as a COM class (CLSID_FilterMapper2).
KN_EXPORT CUnknown* CreateFilterMapper(LPUNKNOWN pUnk, HRESULT* phr);

// The text form of a GUID, "{...}".
KN_EXPORT std::string GuidText(REFGUID guid);

} // namespace kn::dshow

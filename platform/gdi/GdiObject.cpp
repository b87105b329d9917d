/*
 * Maps GDI handles to shared objects through one table under one mutex. Registering writes the new
 * handle into the object; a lookup hands out a further shared reference, so an object still in use
 * outlives the removal of its handle.
 */
#include "platform/gdi/GdiObject.h"

#include <mutex>
#include <unordered_map>

namespace kn {

namespace {

struct Table {
    std::mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<GdiObject>> objects;
    uintptr_t next = 1;
};

Table& TheTable() {
    static Table* table = new Table; // lives to the end of the process
    return *table;
}

} // namespace

GdiObject::~GdiObject() = default;

// The counter starts at 1 and is shifted by 4 bits, so the first handles are 0x40010 and 0x40020.
// Removing a handle does not make its number available again.
HGDIOBJ RegisterGdiObject(std::shared_ptr<GdiObject> object) {
    if (!object)
        return nullptr;
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    // Handles are small tagged numbers that no pointer of ours can equal.
    uintptr_t value = 0x40000 + (t.next++ << 4);
    HGDIOBJ handle = reinterpret_cast<HGDIOBJ>(value);
    object->handle = handle;
    t.objects.emplace(value, std::move(object));
    return handle;
}

std::shared_ptr<GdiObject> LookupGdiObject(HGDIOBJ handle) {
    if (!handle)
        return nullptr;
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == t.objects.end() ? nullptr : it->second;
}

bool UnregisterGdiObject(HGDIOBJ handle) {
    // Declared before the guard, so it is destroyed after the unlock. The mutex is not recursive:
    // a destructor that came back to this table would deadlock.
    std::shared_ptr<GdiObject> doomed; // released outside the lock
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == t.objects.end())
        return false;
    doomed = std::move(it->second);
    t.objects.erase(it);
    return true;
}

std::shared_ptr<RegionObject> LookupRegion(HRGN region) {
    return LookupGdiAs<RegionObject>(region);
}

} // namespace kn

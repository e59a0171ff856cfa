// An object of each thread's own, made on first use and destroyed when its thread ends.
// On Windows a thread_local object with a destructor cannot be trusted with that: mingw-w64's
// emulated thread-local storage is freed before such destructors run, which then work on freed
// memory. There a fiber-local slot holds the object instead, and the system destroys it.
#pragma once

#ifdef _WIN32
#include "platform/win_text.h"
#endif

namespace zelvo::platform {

template <class T>
T& this_thread_object() {
#ifdef _WIN32
    static const DWORD slot = FlsAlloc([](void* object) { delete static_cast<T*>(object); });
    if (slot == FLS_OUT_OF_INDEXES) {
        // Without a slot the object outlives its thread rather than being destroyed too early.
        thread_local T* leaked = new T;
        return *leaked;
    }
    auto* object = static_cast<T*>(FlsGetValue(slot));
    if (!object) {
        object = new T;
        FlsSetValue(slot, object);
    }
    return *object;
#else
    thread_local T object;
    return object;
#endif
}

}  // namespace zelvo::platform

#pragma once
// Symbols are hidden by default; every library marks its interface with
// KN_EXPORT (functions, classes and variables the other modules call).
#define KN_EXPORT __attribute__((visibility("default")))
#define KN_EXTERN_C extern "C" KN_EXPORT

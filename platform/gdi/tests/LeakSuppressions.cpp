// fontconfig keeps (and loses track of) a few hundred bytes while it reads
// its configuration files; that is no leak of ours, so the leak checker of
// sanitizer builds is told to pass over it.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

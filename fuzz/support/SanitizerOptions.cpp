// The sanitizer's defaults for every fuzz target; ASAN_OPTIONS still overrides them.
//
// Freed memory waits in a quarantine so that a use after the free is caught. The default
// 256 MiB of it keeps every allocation on memory new to the caches and the page tables,
// and the leak checks scan all of it: the replay of a corpus spent most of its time there,
// and six targets at once held 400 to 700 MiB each. A quarter of it still holds what many
// steps of an input free, and a use after a free comes in the step that freed it or soon
// after.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=64"; }

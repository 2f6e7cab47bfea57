// A loadable module without DllGetClassObject.
extern "C" __attribute__((visibility("default"))) int TestNoEntryMarker() { return 1; }

// What the shared library would otherwise take from the C++ runtime: the slot
// of an abstract interface, never called. Only the shared library builds this
// file, so the stub links nothing but the C library.
extern "C" __attribute__ ((visibility ("hidden"))) void __cxa_pure_virtual ()
{
	__builtin_trap ();
}

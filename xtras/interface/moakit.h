// The entry points every plug-in library exports: how the host loads a
// library, learns its class and makes its objects. A library exports these
// and nothing else (xtras/exports.map).
#pragma once

#include "xtras/interface/moa.h"

namespace moa {

/** One class a library publishes, with the interfaces its objects answer. */
struct MoaClassInfo
{
	MoaID classId;
	MoaLong interfaceCount;
	const MoaID* interfaces;
};

/** The form of our object model; DllGetClassForm answers it. */
constexpr MoaLong kClassForm = 1;

} // namespace moa

extern "C" {
// Exported whatever the visibility the library is built with.
/** The classes of the library (*table stays valid while it is loaded). */
[[gnu::visibility ("default")]] moa::MoaError DllGetClassInfo (const moa::MoaClassInfo** table, moa::MoaLong* count);
/** The object-model form the class is built for. */
[[gnu::visibility ("default")]] moa::MoaError DllGetClassForm (const moa::MoaID* classId, moa::MoaLong* form);
/** Makes an object of the class with the host's services: the creation step
 * runs, the caller holds one reference; its last release runs the end step. */
[[gnu::visibility ("default")]] moa::MoaError DllGetClassObject (const moa::MoaID* classId, moa::IMoaCallback* callback, moa::IMoaMemory* memory,
                                 moa::IMoaUnknown** out);
/** An interface of an object made by DllGetClassObject (one reference to the caller). */
[[gnu::visibility ("default")]] moa::MoaError DllGetInterface (moa::IMoaUnknown* object, const moa::MoaID* iid, void** out);
/** 0 when no object of the library is alive, so the host may unload it; 1 otherwise. */
[[gnu::visibility ("default")]] moa::MoaError DllCanUnloadNow ();
/** Tells the library where its file is (for its resources). */
[[gnu::visibility ("default")]] moa::MoaError ppcSetFileRef (const char* fileRef);
}

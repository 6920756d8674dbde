// A stand-in for the authoring host: its services, script values and lists,
// files and streams, idle notifications, registry cache, and the loading of
// a plug-in library through its entry points (dlopen). The tests and fuzz
// targets of the plug-ins drive them through it as the host would; the real
// host is not on this platform.
#pragma once

#include "xtras/interface/moakit.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testhost {

using moa::MoaError;
using moa::MoaID;
using moa::MoaLong;
using moa::MoaMmValue;
using moa::MoaSymbol;

/** Host codes of our own. */
constexpr MoaError kErrNotInteger = static_cast<MoaError> (0x80040101u);
constexpr MoaError kErrNotString = static_cast<MoaError> (0x80040102u);
constexpr MoaError kErrConversion = static_cast<MoaError> (0x80040103u);
constexpr MoaError kErrNoFile = static_cast<MoaError> (0x80040104u);
constexpr MoaError kErrBounds = static_cast<MoaError> (0x80040105u);
constexpr MoaError kErrRefused = static_cast<MoaError> (0x80040106u);

/** Value kinds of this host (the first word of a value). */
enum Kind : int32_t
{
	kNone = 0,
	kInteger = 1,
	kVoid = 2,
	kString = 3,
	kSymbol = 4,
	kList = 5,
	kPropList = 6,
	kObject = 7,
};

struct RegistryEntry
{
	MoaID classId;
	MoaID iid;
	std::map<std::string, std::pair<MoaLong, std::string>> dictionary; ///< key: (type, bytes)
};

struct HandlerCall
{
	std::string handler;
	std::vector<std::string> args; ///< described
};

class Host
{
public:
	Host ();
	~Host ();
	Host (const Host&) = delete;
	Host& operator= (const Host&) = delete;

	moa::IMoaCallback* callback ();
	moa::IMoaMemory* memory ();

	// --- values
	MoaMmValue integer (MoaLong value);
	MoaMmValue string (const std::string& text);
	MoaMmValue symbol (const std::string& name);
	MoaMmValue voidValue () { return {kVoid, 0}; }
	/** A host object holding the bytes behind the byte-array interface;
	 * reportedLength (when not -1) is what its length operation answers. */
	MoaMmValue byteArray (const std::string& bytes, MoaLong reportedLength = -1);
	void release (MoaMmValue& value);
	/** Lingo-like text: 5, "hi", #name, [1, 2], ["k": 1], [:], <ref>. */
	std::string describe (const MoaMmValue& value) const;
	/** The property reference behind a wrapped value, or null (no reference added). */
	moa::IMoaMmPropertyReference* referenceOf (const MoaMmValue& value) const;
	std::string symbolName (MoaSymbol symbol) const;
	MoaSymbol intern (const std::string& name);
	/** Values (strings, lists, objects) not yet released. */
	int liveValues () const;

	// --- failures on demand
	/** Allocations of the memory service after the next n fail (-1: none fail). */
	void failAllocationsAfter (int n) { allocationsLeft = n; }
	void withholdService (const MoaID& id) { withheld.push_back (id); }
	void failHandlerCalls (bool fail) { handlerCallsFail = fail; }
	/** The system encoding name the conversion service maps "X-MAC-ROMAN" and the like to. */
	int liveBlocks () const { return blocks; }
	/** References the plug-ins hold on the host's services now. */
	int serviceReferences () const;

	// --- files and idle time
	/** Streams make this many more bytes available at every idle step (0: all at once). */
	void setStreamChunk (MoaLong bytes) { streamChunk = bytes; }
	/** One idle step: streams advance, then every registered client is notified once. */
	void idle ();
	int registeredClients () const { return static_cast<int> (clients.size ()); }
	int openStreams () const { return streamsOpen; }

	// --- what the plug-ins did
	std::vector<RegistryEntry> registry;
	std::vector<HandlerCall> handlerCalls;
	std::vector<std::string> printed;
	std::vector<std::string> acceptedEncodings;
	int conversions = 0;

	struct Impl;
	std::unique_ptr<Impl> impl;

	// internals shared with the service objects
	int allocationsLeft = -1;
	int blocks = 0;
	std::vector<MoaID> withheld;
	bool handlerCallsFail = false;
	MoaLong streamChunk = 0;
	int streamsOpen = 0;
	struct Client
	{
		moa::IMoaNotificationClient* client;
		MoaID type;
		MoaLong parameter;
		void* context;
	};
	std::vector<Client> clients;
};

/** A plug-in library loaded through its entry points. */
class Library
{
public:
	/** Loads the file (dlopen), finds the kit's entry points and gives it its file reference. */
	bool load (const std::string& path, std::string* error);
	/** Registers every class of the library into the host's registry cache. */
	MoaError registerAll (Host& host);
	/** Makes an object of the class (one reference to the caller). */
	MoaError make (Host& host, const MoaID& classId, moa::IMoaUnknown** out);
	MoaError getInterface (moa::IMoaUnknown* object, const MoaID& iid, void** out);
	/** The library's unload query: true when it may go. */
	bool canUnload ();
	/** Unloads when the library allows it; false (and still loaded) otherwise. */
	bool unload ();
	~Library ();

	std::vector<moa::MoaClassInfo> classes;

private:
	void* handle = nullptr;
	decltype (&DllGetClassInfo) getClassInfo = nullptr;
	decltype (&DllGetClassForm) getClassForm = nullptr;
	decltype (&DllGetClassObject) getClassObject = nullptr;
	decltype (&DllGetInterface) getInterfaceEntry = nullptr;
	decltype (&DllCanUnloadNow) canUnloadNow = nullptr;
	decltype (&ppcSetFileRef) setFileRef = nullptr;
};

/** Calls handler number n of a script interface with the instance and the given arguments; the result goes to *result. */
MoaError callHandler (moa::IMoaMmXScript* script, MoaLong handler, std::vector<MoaMmValue> args, MoaMmValue* result);

} // namespace testhost

// The authoring host's plug-in object model, as our plug-ins see it.
//
// Declared by us from what the plug-ins call and rely on; the host itself is
// not on this platform (xtras/testhost/ stands in for it in the tests). Every
// operation answers a 32-bit code: 0 for success, the host's failure codes
// otherwise. Interfaces are classes of pure virtual operations in slot order;
// identifiers are 16 bytes in memory order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace moa {

using MoaError = int32_t;
using MoaLong = int32_t;
using MoaSymbol = int32_t;

constexpr MoaError kNoErr = 0;
constexpr MoaError kErrOutOfMem = static_cast<MoaError> (0x80040002u);
constexpr MoaError kErrBadParam = static_cast<MoaError> (0x80040005u);
constexpr MoaError kErrEmptyLocation = static_cast<MoaError> (0x80040006u);
constexpr MoaError kErrBusy = static_cast<MoaError> (0x80040011u);
constexpr MoaError kErrPathTooLong = static_cast<MoaError> (0x80040014u);
constexpr MoaError kErrNoInterface = static_cast<MoaError> (0x80040030u);
constexpr MoaError kErrNoService = static_cast<MoaError> (0x80040031u);
constexpr MoaError kErrStreamEnds = static_cast<MoaError> (0x80040054u);
constexpr MoaError kErrNotYetAvailable = static_cast<MoaError> (0x800412e0u);
// Script-facing codes of property references.
constexpr MoaError kErrNoNode = static_cast<MoaError> (0x800407d2u);
constexpr MoaError kErrUnknownProperty = static_cast<MoaError> (0x800407d5u);
constexpr MoaError kErrPropertyReadOnly = static_cast<MoaError> (0x800407d6u);
constexpr MoaError kErrIndexOutOfRange = static_cast<MoaError> (0x800407d8u);
constexpr MoaError kErrIndexType = static_cast<MoaError> (0x800407d9u);
constexpr MoaError kErrUnknownMethod = static_cast<MoaError> (0x800407dfu);
constexpr MoaError kErrIndexing = static_cast<MoaError> (0x800407f1u);

/** A class or interface identifier: 16 bytes in memory order. */
struct MoaID
{
	uint8_t bytes[16];
};

bool sameID (const MoaID& a, const MoaID& b);

namespace detail {
constexpr uint8_t hexDigit (char c)
{
	return static_cast<uint8_t> (c <= '9' ? c - '0' : (c <= 'F' ? c - 'A' + 10 : c - 'a' + 10));
}
} // namespace detail

/** An identifier from its text "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", the bytes in the order written. */
constexpr MoaID makeID (const char (&text)[37])
{
	MoaID id {};
	int out = 0;
	for (int i = 0; i < 36 && out < 16;)
	{
		if (text[i] == '-')
		{
			i++;
			continue;
		}
		id.bytes[out++] = static_cast<uint8_t> ((detail::hexDigit (text[i]) << 4) | detail::hexDigit (text[i + 1]));
		i += 2;
	}
	return id;
}

/** A script value of the host: two words whose meaning is the host's. */
struct MoaMmValue
{
	int32_t kind = 0;
	int32_t data = 0;
};

/** One call of a script handler or method. */
struct MoaMmCallInfo
{
	MoaLong selector = 0;      ///< handler number, or the method's symbol for a property reference
	MoaMmValue result;         ///< preset by the host; set by the handler
	MoaLong argCount = 0;      ///< argument 0 is the instance itself
	MoaMmValue* args = nullptr;
};

// ---------------------------------------------------------------------------
// The object model

struct IMoaUnknown
{
	virtual MoaError queryInterface (const MoaID* iid, void** out) = 0;
	virtual uint32_t addRef () = 0;
	virtual uint32_t release () = 0;

protected:
	~IMoaUnknown () = default;
};

struct IMoaMemory;
struct IMoaCallback;

/** A host registry entry's dictionary. */
struct IMoaDictionary : IMoaUnknown
{
	/** Types: 6 boolean, 9 message table; size 0 for zero-terminated text. */
	virtual MoaError put (MoaLong type, const void* data, MoaLong size, const char* key) = 0;
};

/** The host's registry cache, filled at registration. */
struct IMoaCache : IMoaUnknown
{
	virtual MoaError addRegistryEntry (const MoaID* classId, const MoaID* iid, IMoaDictionary** entry) = 0;
};

struct IMoaRegister : IMoaUnknown
{
	virtual MoaError registerXtra (IMoaCache* cache, IMoaDictionary* xtraDictionary) = 0;
};

/** A script interface: the host calls handlers by number. */
struct IMoaMmXScript : IMoaUnknown
{
	virtual MoaError call (MoaMmCallInfo* info) = 0;
};
using IMoaDrXLingo = IMoaMmXScript;

struct IMoaNotificationClient : IMoaUnknown
{
	virtual MoaError notify (const MoaID* type, void* data, void* context) = 0;
};

/** Property syntax on a plug-in object or one of its references. */
struct IMoaMmPropertyReference : IMoaUnknown
{
	virtual MoaError getPropertyCount (MoaLong* count) = 0;
	virtual MoaError getPropertyNameAt (MoaLong index, MoaSymbol* name) = 0;
	virtual MoaError getPropertyFlags (MoaSymbol property, MoaLong* flags) = 0;
	virtual MoaError countOf (MoaSymbol property, MoaLong* count) = 0;
	virtual MoaError getProperty (MoaSymbol property, MoaLong indexCount, const MoaMmValue* indices, MoaMmValue* out) = 0;
	/** The setter: answers whether (and why not) a property can take the value. */
	virtual MoaError isKnownProperty (MoaSymbol property, const MoaMmValue* value) = 0;
	virtual MoaError itemAt (MoaSymbol property, MoaLong indexCount, const MoaMmValue* index, MoaMmValue* out) = 0;
	virtual MoaError setItemAt (MoaSymbol property, MoaLong indexCount, const MoaMmValue* index, const MoaMmValue* value) = 0;
	virtual MoaError appendItem (MoaSymbol property, const MoaMmValue* value) = 0;
	virtual MoaError deleteItem (MoaSymbol property, MoaLong indexCount, const MoaMmValue* index) = 0;
	virtual MoaError countItems (MoaSymbol property, MoaLong* count) = 0;
	virtual MoaError callMethod (MoaMmCallInfo* info) = 0;
};

// ---------------------------------------------------------------------------
// Host services

struct IMoaMemory : IMoaUnknown
{
	/** A block of size bytes, or null. */
	virtual void* allocate (uint32_t size) = 0;
	virtual void free (void* block) = 0;
};

struct IMoaCallback : IMoaUnknown
{
	virtual MoaError queryService (const MoaID* serviceId, void** out) = 0;
	virtual MoaError createInstance (const MoaID* classId, const MoaID* iid, void** out) = 0;
	virtual MoaError beginUsingResources (const char* fileRef, MoaLong* token) = 0;
	virtual MoaError endUsingResources (const char* fileRef, MoaLong token) = 0;
};

struct IMoaHandleService : IMoaUnknown
{
	virtual void* allocHandle (uint32_t size) = 0;
	virtual void* lock (void* handle) = 0;
	virtual void unlock (void* handle) = 0;
	virtual void freeHandle (void* handle) = 0;
};

/** Script values, symbols and strings. Value types: 0 no value, 1 integer, 3 string. */
struct IMoaMmValueService : IMoaUnknown
{
	virtual MoaError stringToSymbol (const char* text, MoaSymbol* out) = 0;
	virtual MoaError symbolToValue (MoaSymbol symbol, MoaMmValue* out) = 0;
	virtual MoaError stringToValue (const char* text, MoaMmValue* out) = 0;
	virtual MoaError valueToInteger (const MoaMmValue* value, MoaLong* out) = 0;
	/** Copies the string form (size counts the terminator). */
	virtual MoaError valueToString (const MoaMmValue* value, char* buffer, MoaLong size) = 0;
	virtual MoaError valueType (const MoaMmValue* value, MoaLong* type) = 0;
	virtual MoaError valueAddRef (const MoaMmValue* value) = 0;
	virtual MoaError valueRelease (MoaMmValue* value) = 0;
	virtual MoaError integerToValue (MoaLong integer, MoaMmValue* out) = 0;
	virtual MoaError stringLength (const MoaMmValue* value, MoaLong* length) = 0;
	virtual MoaError valueToSymbol (const MoaMmValue* value, MoaSymbol* out) = 0;
};

/** The smaller value service of the stub plug-in. */
struct IMoaScriptValues : IMoaUnknown
{
	virtual MoaError valueToInteger (const MoaMmValue* value, MoaLong* out) = 0;
	virtual MoaError integerToValue (MoaLong integer, MoaMmValue* out) = 0;
};

struct IMoaUtilities : IMoaUnknown
{
	virtual MoaError printMessage (const char* text) = 0;
	virtual MoaError printMessage1 (const char* format, MoaLong value) = 0;
};

struct IMoaMmListService : IMoaUnknown
{
	virtual MoaError newList (MoaMmValue* out) = 0;
	virtual MoaError appendToList (MoaMmValue* list, const MoaMmValue* value) = 0;
	virtual MoaError newPropList (MoaMmValue* out) = 0;
	virtual MoaError appendProp (MoaMmValue* list, const MoaMmValue* key, const MoaMmValue* value) = 0;
};

/** Text in the host's encodings. */
struct IMoaTextConversion : IMoaUnknown
{
	/** Converts to UTF-8. Without a destination only *length is set (the UTF-8 length);
	 * with one, *length gives its room on entry and the bytes written on return. */
	virtual MoaError toUtf8 (const char* encoding, const uint8_t* source, MoaLong sourceLength, char* destination,
	                         MoaLong* length) = 0;
	/** As toUtf8, in 16-bit units. */
	virtual MoaError toUtf16 (const char* encoding, const uint8_t* source, MoaLong sourceLength, uint16_t* destination,
	                          MoaLong* length) = 0;
	/** 0 when the service can decode the encoding. */
	virtual MoaError acceptEncoding (const char* encoding, void** converter) = 0;
};

struct IMoaCallHandler : IMoaUnknown
{
	virtual MoaError callHandler (MoaSymbol handler, MoaLong argCount, const MoaMmValue* args, MoaMmValue* result) = 0;
};

struct IMoaReferenceWrapping : IMoaUnknown
{
	virtual MoaError wrapPropertyReference (IMoaMmPropertyReference* reference, MoaMmValue* out) = 0;
};

struct IMoaNotificationService : IMoaUnknown
{
	virtual MoaError registerClient (IMoaNotificationClient* client, const MoaID* type, MoaLong parameter, void* context) = 0;
	virtual MoaError unregisterClient (IMoaNotificationClient* client, const MoaID* type, MoaLong parameter) = 0;
};

struct IMoaValueToObject : IMoaUnknown
{
	virtual MoaError valueToObject (const MoaMmValue* value, IMoaUnknown** out) = 0;
};

struct IMoaByteArray : IMoaUnknown
{
	virtual MoaError length (MoaLong* length) = 0;
	virtual MoaError read (MoaLong offset, MoaLong length, void* destination, MoaLong flags) = 0;
};

struct IMoaPathName : IMoaUnknown
{
	virtual MoaError initFromText (const char* text, MoaLong length, MoaLong style, MoaLong flags) = 0;
	virtual MoaError pathLength (MoaLong* length) = 0;
	/** The path, zero-terminated, in size bytes. */
	virtual MoaError path (char* destination, MoaLong size) = 0;
};

struct IMoaStream : IMoaUnknown
{
	virtual MoaError open (MoaLong mode, MoaLong flags) = 0;
	virtual MoaError close () = 0;
	virtual MoaError read (void* destination, MoaLong count, MoaLong* read) = 0;
	virtual MoaError position (MoaLong* position) = 0;
	virtual MoaError end (MoaLong* end) = 0;
	/** How far the stream has data now. */
	virtual MoaError availableEnd (MoaLong* end) = 0;
};

struct IMoaFile : IMoaUnknown
{
	virtual MoaError setPath (const char* path) = 0;
	virtual MoaError openStream (MoaLong bufferSize, IMoaStream** out) = 0;
};

// ---------------------------------------------------------------------------
// Identifiers

namespace ids {
constexpr MoaID handleService = makeID ("AB9D9921-7F02-2F99-487F-080007160DC3");
constexpr MoaID valueService = makeID ("AC96CF89-0045-5879-0000-0040105023FB");
constexpr MoaID listService = makeID ("AC96CF98-0045-5C0B-0000-0040105023FB");
constexpr MoaID textConversion = makeID ("7180C428-6AE3-4FC7-A998-FA18DAAB01D7");
constexpr MoaID callHandler = makeID ("AC401B78-0000-FA7D-0000-0800072C6326");
constexpr MoaID referenceWrapping = makeID ("7A002B52-1BFE-11D2-912D-00A0C90587DB");
constexpr MoaID notificationService = makeID ("CA015FDA-3D86-11D0-8125-00059A80E82F");
constexpr MoaID valueToObject = makeID ("D9484A60-D855-11D3-A49F-009027765A07");
constexpr MoaID byteArray = makeID ("9CD7E4D3-2F9B-4E86-AD55-D362E0577E8C");
constexpr MoaID pathNameClass = makeID ("D6D9F6A0-1639-11D0-9FAF-00A0C9008A48");
constexpr MoaID pathNameInterface = makeID ("EA60B640-0B45-11D0-9FAF-00A0C9008A48");
constexpr MoaID fileClass = makeID ("41E3BA47-212E-11D0-BE97-00AA00B4D34D");
constexpr MoaID fileInterface = makeID ("A7EBAA8A-78EC-11D0-9037-00059A20195A");
constexpr MoaID idleNotification = makeID ("3B881B5E-3E12-11D0-99A6-00059A80E82F");
constexpr MoaID scriptValues = makeID ("151A5780-32BD-11D0-8151-00AA005F3C08");
constexpr MoaID utilities = makeID ("3F698780-32BE-11D0-8151-00AA005F3C08");

// Our own identifier of the base interface (every object answers it).
constexpr MoaID unknown = makeID ("5E0B1D3A-7C44-4F1E-9A61-2D8C0F3B7A10");
constexpr MoaID registerInterface = makeID ("AC3E7803-0002-8FE5-0000-080007160DC3");
constexpr MoaID scriptInterface = makeID ("AC401FB6-0001-F9B0-0000-0800072C6326");
constexpr MoaID notificationClient = makeID ("E58EE2CC-3D86-11D0-90AC-00059A80E82F");
constexpr MoaID propertyReference = makeID ("52514F40-1755-11D2-912B-00A0C90587DB");
} // namespace ids

inline bool sameID (const MoaID& a, const MoaID& b)
{
	for (int i = 0; i < 16; i++)
		if (a.bytes[i] != b.bytes[i])
			return false;
	return true;
}

constexpr MoaLong kIdleParameter = 300;

} // namespace moa

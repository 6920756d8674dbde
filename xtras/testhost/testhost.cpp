// The stand-in host's services.
#include "xtras/testhost/testhost.h"

#include <dlfcn.h>
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unordered_map>
#include <iterator>
#include <sstream>

namespace testhost {

using namespace moa;

namespace {

/** Host objects made for the plug-ins: a count, freed at 0 (services are
 * members of the host and only counted). */
template <class I, bool Owned = true>
class HostObject : public I
{
public:
	explicit HostObject (const MoaID& iid) : iid (iid) {}
	virtual ~HostObject () = default;
	MoaError queryInterface (const MoaID* want, void** out) override
	{
		if (!want || !out)
			return kErrBadParam;
		if (sameID (*want, iid) || sameID (*want, ids::unknown))
		{
			addRef ();
			*out = static_cast<I*> (this);
			return kNoErr;
		}
		*out = nullptr;
		return kErrNoInterface;
	}
	uint32_t addRef () override { return ++count; }
	uint32_t release () override
	{
		uint32_t left = --count;
		if constexpr (Owned)
			if (left == 0)
				delete this;
		return left;
	}
	int references () const { return static_cast<int> (count) - 1; }

	MoaID iid;
	uint32_t count = 1;
};

std::string hostEncodingName (const char* name)
{
	std::string n = name ? name : "";
	for (char& c : n)
		if (c >= 'a' && c <= 'z')
			c = static_cast<char> (c - 'a' + 'A');
	if (n == "X-MAC-ROMAN")
		return "MACINTOSH";
	return n;
}

/** Converts the whole source with iconv; false on any failure. */
bool convertAll (const std::string& from, const std::string& to, const uint8_t* source, MoaLong length, std::string& out)
{
	if (length < 0)
		return false;
	iconv_t cd = iconv_open (to.c_str (), from.c_str ());
	if (cd == reinterpret_cast<iconv_t> (-1))
		return false;
	out.clear ();
	char* in = reinterpret_cast<char*> (const_cast<uint8_t*> (source));
	size_t inLeft = static_cast<size_t> (length);
	char buffer[4096];
	bool ok = true;
	while (inLeft > 0)
	{
		char* o = buffer;
		size_t oLeft = sizeof (buffer);
		size_t r = iconv (cd, &in, &inLeft, &o, &oLeft);
		out.append (buffer, static_cast<size_t> (o - buffer));
		if (r == static_cast<size_t> (-1) && errno != E2BIG)
		{
			ok = false;
			break;
		}
	}
	iconv_close (cd);
	return ok;
}

} // namespace

// ---------------------------------------------------------------------------

struct Host::Impl
{
	struct Entry
	{
		int refs = 0;
		int32_t kind = kNone;
		std::string text;
		std::vector<MoaMmValue> items;
		std::vector<MoaMmValue> keys;
		IMoaUnknown* object = nullptr;
		IMoaMmPropertyReference* reference = nullptr;
	};

	explicit Impl (Host& host);

	Host& host;
	/** Entries in chunks of 4096: they stay where they are as the store grows. */
	struct Store
	{
		std::vector<std::unique_ptr<Entry[]>> chunks;
		size_t count = 0;
		size_t size () const { return count; }
		Entry& operator[] (size_t i) { return chunks[i >> 12][i & 4095]; }
		const Entry& operator[] (size_t i) const { return chunks[i >> 12][i & 4095]; }
		void emplace_back ()
		{
			if ((count & 4095) == 0)
				chunks.push_back (std::make_unique<Entry[]> (4096));
			count++;
		}
		template <class F>
		void forEach (F f) const
		{
			for (size_t i = 0; i < count; i++)
				f ((*this)[i]);
		}
	};
	Store entries;
	std::vector<int32_t> freeEntries;
	std::vector<std::string> symbols;
	std::unordered_map<std::string, MoaSymbol> symbolIds;

	bool isCounted (const MoaMmValue& v) const
	{
		return (v.kind == kString || v.kind == kList || v.kind == kPropList || v.kind == kObject) && v.data >= 0 &&
		       v.data < static_cast<int32_t> (entries.size ()) && entries[static_cast<size_t> (v.data)].refs > 0;
	}
	MoaMmValue add (int32_t kind)
	{
		int32_t index;
		if (!freeEntries.empty ())
		{
			index = freeEntries.back ();
			freeEntries.pop_back ();
		}
		else
		{
			index = static_cast<int32_t> (entries.size ());
			entries.emplace_back ();
		}
		Entry& e = entries[static_cast<size_t> (index)];
		e.refs = 1;
		e.kind = kind;
		e.text.clear ();
		e.items.clear ();
		e.keys.clear ();
		e.object = nullptr;
		e.reference = nullptr;
		return {kind, index};
	}
	void addRef (const MoaMmValue& v)
	{
		if (isCounted (v))
			entries[static_cast<size_t> (v.data)].refs++;
	}
	/** Without recursion: lists nest as deep as the documents they hold. */
	void release (const MoaMmValue& v)
	{
		std::vector<MoaMmValue> pending;
		MoaMmValue next = v;
		for (;;)
		{
			if (isCounted (next))
			{
				Entry& e = entries[static_cast<size_t> (next.data)];
				if (--e.refs == 0)
				{
					pending.insert (pending.end (), e.items.begin (), e.items.end ());
					pending.insert (pending.end (), e.keys.begin (), e.keys.end ());
					e.items.clear ();
					e.keys.clear ();
					e.kind = kNone;
					IMoaUnknown* object = e.object;
					e.object = nullptr;
					e.reference = nullptr;
					freeEntries.push_back (next.data);
					if (object)
						object->release (); // may release values again: e is not used after this
				}
			}
			if (pending.empty ())
				return;
			next = pending.back ();
			pending.pop_back ();
		}
	}
	MoaSymbol intern (const std::string& name)
	{
		auto it = symbolIds.find (name);
		if (it != symbolIds.end ())
			return it->second;
		symbols.push_back (name);
		MoaSymbol id = static_cast<MoaSymbol> (symbols.size ());
		symbolIds[name] = id;
		return id;
	}

	// --- services ------------------------------------------------------

	struct Memory : HostObject<IMoaMemory, false>
	{
		Host& host;
		explicit Memory (Host& h) : HostObject (ids::unknown), host (h) {}
		void* allocate (uint32_t size) override
		{
			if (host.allocationsLeft == 0)
				return nullptr;
			if (host.allocationsLeft > 0)
				host.allocationsLeft--;
			void* p = std::malloc (size ? size : 1);
			if (p)
				host.blocks++;
			return p;
		}
		void free (void* block) override
		{
			if (block)
				host.blocks--;
			std::free (block);
		}
	};

	struct Handles : HostObject<IMoaHandleService, false>
	{
		explicit Handles () : HostObject (ids::handleService) {}
		void* allocHandle (uint32_t size) override { return std::malloc (size ? size : 1); }
		void* lock (void* handle) override { return handle; }
		void unlock (void*) override {}
		void freeHandle (void* handle) override { std::free (handle); }
	};

	struct Values : HostObject<IMoaMmValueService, false>
	{
		Impl& impl;
		explicit Values (Impl& i) : HostObject (ids::valueService), impl (i) {}
		MoaError stringToSymbol (const char* text, MoaSymbol* out) override
		{
			if (!text || !out)
				return kErrBadParam;
			*out = impl.intern (text);
			return kNoErr;
		}
		MoaError symbolToValue (MoaSymbol symbol, MoaMmValue* out) override
		{
			if (!out || symbol <= 0 || symbol > static_cast<MoaSymbol> (impl.symbols.size ()))
				return kErrBadParam;
			*out = {kSymbol, symbol};
			return kNoErr;
		}
		MoaError stringToValue (const char* text, MoaMmValue* out) override
		{
			if (!text || !out)
				return kErrBadParam;
			*out = impl.add (kString);
			impl.entries[static_cast<size_t> (out->data)].text = text;
			return kNoErr;
		}
		MoaError valueToInteger (const MoaMmValue* value, MoaLong* out) override
		{
			if (!value || !out)
				return kErrBadParam;
			if (value->kind != kInteger)
				return kErrNotInteger;
			*out = value->data;
			return kNoErr;
		}
		MoaError valueToString (const MoaMmValue* value, char* buffer, MoaLong size) override
		{
			if (!value || !buffer || size <= 0)
				return kErrBadParam;
			std::string text;
			if (value->kind == kString && impl.isCounted (*value))
				text = impl.entries[static_cast<size_t> (value->data)].text;
			else if (value->kind == kInteger)
				text = std::to_string (value->data);
			else if (value->kind == kSymbol)
				text = impl.host.symbolName (value->data);
			else
				return kErrNotString;
			size_t n = std::min (text.size (), static_cast<size_t> (size - 1));
			std::memcpy (buffer, text.data (), n);
			buffer[n] = 0;
			return kNoErr;
		}
		MoaError valueType (const MoaMmValue* value, MoaLong* type) override
		{
			if (!value || !type)
				return kErrBadParam;
			*type = value->kind;
			return kNoErr;
		}
		MoaError valueAddRef (const MoaMmValue* value) override
		{
			if (value)
				impl.addRef (*value);
			return kNoErr;
		}
		MoaError valueRelease (MoaMmValue* value) override
		{
			if (value)
				impl.release (*value);
			return kNoErr;
		}
		MoaError integerToValue (MoaLong integer, MoaMmValue* out) override
		{
			if (!out)
				return kErrBadParam;
			*out = {kInteger, integer};
			return kNoErr;
		}
		MoaError stringLength (const MoaMmValue* value, MoaLong* length) override
		{
			if (!value || !length)
				return kErrBadParam;
			if (value->kind != kString || !impl.isCounted (*value))
				return kErrNotString;
			*length = static_cast<MoaLong> (impl.entries[static_cast<size_t> (value->data)].text.size ());
			return kNoErr;
		}
		MoaError valueToSymbol (const MoaMmValue* value, MoaSymbol* out) override
		{
			if (!value || !out)
				return kErrBadParam;
			if (value->kind == kSymbol)
			{
				*out = value->data;
				return kNoErr;
			}
			if (value->kind == kString && impl.isCounted (*value))
			{
				*out = impl.intern (impl.entries[static_cast<size_t> (value->data)].text);
				return kNoErr;
			}
			return kErrNotString;
		}
	};

	struct ScriptValues : HostObject<IMoaScriptValues, false>
	{
		Values& values;
		explicit ScriptValues (Values& v) : HostObject (ids::scriptValues), values (v) {}
		MoaError valueToInteger (const MoaMmValue* value, MoaLong* out) override { return values.valueToInteger (value, out); }
		MoaError integerToValue (MoaLong integer, MoaMmValue* out) override { return values.integerToValue (integer, out); }
	};

	struct Utilities : HostObject<IMoaUtilities, false>
	{
		Host& host;
		explicit Utilities (Host& h) : HostObject (ids::utilities), host (h) {}
		MoaError printMessage (const char* text) override
		{
			host.printed.push_back (text ? text : "");
			return kNoErr;
		}
		MoaError printMessage1 (const char* format, MoaLong value) override
		{
			char buffer[512];
			std::snprintf (buffer, sizeof (buffer), "%s", format ? format : "");
			std::string f = buffer;
			std::string out;
			size_t at = f.find ("%d");
			out = at == std::string::npos ? f : f.substr (0, at) + std::to_string (value) + f.substr (at + 2);
			host.printed.push_back (out);
			return kNoErr;
		}
	};

	struct Lists : HostObject<IMoaMmListService, false>
	{
		Impl& impl;
		explicit Lists (Impl& i) : HostObject (ids::listService), impl (i) {}
		MoaError newList (MoaMmValue* out) override
		{
			*out = impl.add (kList);
			return kNoErr;
		}
		MoaError newPropList (MoaMmValue* out) override
		{
			*out = impl.add (kPropList);
			return kNoErr;
		}
		MoaError appendToList (MoaMmValue* list, const MoaMmValue* value) override
		{
			if (!list || !value || list->kind != kList || !impl.isCounted (*list))
				return kErrBadParam;
			impl.addRef (*value);
			impl.entries[static_cast<size_t> (list->data)].items.push_back (*value);
			return kNoErr;
		}
		MoaError appendProp (MoaMmValue* list, const MoaMmValue* key, const MoaMmValue* value) override
		{
			if (!list || !key || !value || list->kind != kPropList || !impl.isCounted (*list))
				return kErrBadParam;
			impl.addRef (*key);
			impl.addRef (*value);
			impl.entries[static_cast<size_t> (list->data)].keys.push_back (*key);
			impl.entries[static_cast<size_t> (list->data)].items.push_back (*value);
			return kNoErr;
		}
	};

	struct Text : HostObject<IMoaTextConversion, false>
	{
		Host& host;
		explicit Text (Host& h) : HostObject (ids::textConversion), host (h) {}
		MoaError toUtf8 (const char* encoding, const uint8_t* source, MoaLong sourceLength, char* destination,
		                 MoaLong* length) override
		{
			if (!length || (!source && sourceLength > 0))
				return kErrBadParam;
			host.conversions++;
			std::string out;
			if (!convertAll (hostEncodingName (encoding), "UTF-8", source, sourceLength, out))
				return kErrConversion;
			if (destination)
			{
				if (static_cast<MoaLong> (out.size ()) > *length)
					return kErrBounds;
				std::memcpy (destination, out.data (), out.size ());
			}
			*length = static_cast<MoaLong> (out.size ());
			return kNoErr;
		}
		MoaError toUtf16 (const char* encoding, const uint8_t* source, MoaLong sourceLength, uint16_t* destination,
		                  MoaLong* length) override
		{
			if (!length || (!source && sourceLength > 0))
				return kErrBadParam;
			std::string out;
			if (!convertAll (hostEncodingName (encoding), "UTF-16LE", source, sourceLength, out))
				return kErrConversion;
			MoaLong units = static_cast<MoaLong> (out.size () / 2);
			if (destination)
			{
				if (units > *length)
					return kErrBounds;
				std::memcpy (destination, out.data (), out.size ());
			}
			*length = units;
			return kNoErr;
		}
		MoaError acceptEncoding (const char* encoding, void** converter) override
		{
			if (!encoding)
				return kErrBadParam;
			host.acceptedEncodings.push_back (encoding);
			iconv_t cd = iconv_open ("UTF-8", hostEncodingName (encoding).c_str ());
			if (cd == reinterpret_cast<iconv_t> (-1))
				return kErrRefused;
			iconv_close (cd);
			if (converter)
				*converter = nullptr;
			return kNoErr;
		}
	};

	struct Calls : HostObject<IMoaCallHandler, false>
	{
		Host& host;
		explicit Calls (Host& h) : HostObject (ids::callHandler), host (h) {}
		MoaError callHandler (MoaSymbol handler, MoaLong argCount, const MoaMmValue* args, MoaMmValue* result) override
		{
			if (host.handlerCallsFail)
				return kErrRefused;
			HandlerCall call;
			call.handler = host.symbolName (handler);
			for (MoaLong i = 0; i < argCount; i++)
				call.args.push_back (host.describe (args[i]));
			host.handlerCalls.push_back (call);
			return kNoErr;
		}
	};

	struct Wrapping : HostObject<IMoaReferenceWrapping, false>
	{
		Impl& impl;
		explicit Wrapping (Impl& i) : HostObject (ids::referenceWrapping), impl (i) {}
		MoaError wrapPropertyReference (IMoaMmPropertyReference* reference, MoaMmValue* out) override
		{
			if (!reference || !out)
				return kErrBadParam;
			reference->addRef ();
			*out = impl.add (kObject);
			impl.entries[static_cast<size_t> (out->data)].object = reference;
			impl.entries[static_cast<size_t> (out->data)].reference = reference;
			return kNoErr;
		}
	};

	struct Notifications : HostObject<IMoaNotificationService, false>
	{
		Host& host;
		explicit Notifications (Host& h) : HostObject (ids::notificationService), host (h) {}
		MoaError registerClient (IMoaNotificationClient* client, const MoaID* type, MoaLong parameter, void* context) override
		{
			if (!client || !type)
				return kErrBadParam;
			client->addRef ();
			host.clients.push_back ({client, *type, parameter, context});
			return kNoErr;
		}
		MoaError unregisterClient (IMoaNotificationClient* client, const MoaID* type, MoaLong parameter) override
		{
			for (size_t i = 0; i < host.clients.size (); i++)
			{
				Client& c = host.clients[i];
				if (c.client == client && sameID (c.type, *type) && c.parameter == parameter)
				{
					host.clients.erase (host.clients.begin () + static_cast<std::ptrdiff_t> (i));
					client->release ();
					return kNoErr;
				}
			}
			return kErrBadParam;
		}
	};

	struct ValueObjects : HostObject<IMoaValueToObject, false>
	{
		Impl& impl;
		explicit ValueObjects (Impl& i) : HostObject (ids::valueToObject), impl (i) {}
		MoaError valueToObject (const MoaMmValue* value, IMoaUnknown** out) override
		{
			if (!value || !out || value->kind != kObject || !impl.isCounted (*value))
				return kErrBadParam;
			*out = impl.entries[static_cast<size_t> (value->data)].object;
			(*out)->addRef ();
			return kNoErr;
		}
	};

	struct ByteArray : HostObject<IMoaByteArray>
	{
		std::string bytes;
		MoaLong reported;
		ByteArray (std::string b, MoaLong r) : HostObject (ids::byteArray), bytes (std::move (b)), reported (r) {}
		MoaError length (MoaLong* out) override
		{
			*out = reported >= 0 ? reported : static_cast<MoaLong> (bytes.size ());
			return kNoErr;
		}
		MoaError read (MoaLong offset, MoaLong count, void* destination, MoaLong) override
		{
			if (offset < 0 || count < 0 || static_cast<size_t> (offset) + static_cast<size_t> (count) > bytes.size ())
				return kErrBounds;
			if (count > 0)
				std::memcpy (destination, bytes.data () + offset, static_cast<size_t> (count));
			return kNoErr;
		}
	};

	struct PathName : HostObject<IMoaPathName>
	{
		std::string text;
		PathName () : HostObject (ids::pathNameInterface) {}
		MoaError initFromText (const char* t, MoaLong, MoaLong, MoaLong) override
		{
			if (!t)
				return kErrBadParam;
			text = t;
			return kNoErr;
		}
		MoaError pathLength (MoaLong* length) override
		{
			*length = static_cast<MoaLong> (text.size ());
			return kNoErr;
		}
		MoaError path (char* destination, MoaLong size) override
		{
			if (!destination || size <= static_cast<MoaLong> (text.size ()))
				return kErrBounds;
			std::memcpy (destination, text.c_str (), text.size () + 1);
			return kNoErr;
		}
	};

	struct Stream : HostObject<IMoaStream>
	{
		Host& host;
		std::string path;
		std::string data;
		bool isOpen = false;
		MoaLong at = 0;
		MoaLong available = 0;
		Stream (Host& h, std::string p) : HostObject (ids::unknown), host (h), path (std::move (p)) {}
		~Stream () override
		{
			if (isOpen)
				host.streamsOpen--;
		}
		MoaError open (MoaLong, MoaLong) override
		{
			std::ifstream in (path, std::ios::binary);
			if (!in)
				return kErrNoFile;
			data.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char> ());
			isOpen = true;
			host.streamsOpen++;
			available = host.streamChunk > 0 ? 0 : static_cast<MoaLong> (data.size ());
			return kNoErr;
		}
		MoaError close () override
		{
			if (isOpen)
				host.streamsOpen--;
			isOpen = false;
			return kNoErr;
		}
		MoaError read (void* destination, MoaLong count, MoaLong* got) override
		{
			if (!isOpen || count < 0)
				return kErrBadParam;
			MoaLong n = std::min (count, available - at);
			if (n > 0)
				std::memcpy (destination, data.data () + at, static_cast<size_t> (n));
			at += std::max<MoaLong> (n, 0);
			if (got)
				*got = std::max<MoaLong> (n, 0);
			return kNoErr;
		}
		MoaError position (MoaLong* out) override
		{
			*out = at;
			return isOpen ? kNoErr : kErrBadParam;
		}
		MoaError end (MoaLong* out) override
		{
			*out = static_cast<MoaLong> (data.size ());
			return isOpen ? kNoErr : kErrBadParam;
		}
		MoaError availableEnd (MoaLong* out) override
		{
			*out = available;
			return isOpen ? kNoErr : kErrBadParam;
		}
		void advance ()
		{
			if (isOpen && host.streamChunk > 0)
				available = std::min<MoaLong> (available + host.streamChunk, static_cast<MoaLong> (data.size ()));
		}
	};

	struct File : HostObject<IMoaFile>
	{
		Impl& impl;
		std::string path;
		explicit File (Impl& i) : HostObject (ids::fileInterface), impl (i) {}
		MoaError setPath (const char* p) override
		{
			if (!p)
				return kErrBadParam;
			path = p;
			return kNoErr;
		}
		MoaError openStream (MoaLong, IMoaStream** out) override
		{
			auto* s = new Stream (impl.host, path);
			impl.streams.push_back (s);
			s->addRef (); // the host's own list holds one
			*out = s;
			return kNoErr;
		}
	};

	struct Callback : HostObject<IMoaCallback, false>
	{
		Impl& impl;
		explicit Callback (Impl& i) : HostObject (ids::unknown), impl (i) {}
		MoaError queryService (const MoaID* id, void** out) override
		{
			if (!id || !out)
				return kErrBadParam;
			*out = nullptr;
			for (const MoaID& w : impl.host.withheld)
				if (sameID (w, *id))
					return kErrNoService;
			for (IMoaUnknown* s : impl.services ())
			{
				void* found = nullptr;
				if (s->queryInterface (id, &found) == kNoErr)
				{
					*out = found;
					return kNoErr;
				}
			}
			return kErrNoService;
		}
		MoaError createInstance (const MoaID* classId, const MoaID* iid, void** out) override
		{
			if (!classId || !iid || !out)
				return kErrBadParam;
			*out = nullptr;
			IMoaUnknown* made = nullptr;
			if (sameID (*classId, ids::pathNameClass))
				made = new PathName;
			else if (sameID (*classId, ids::fileClass))
				made = new File (impl);
			else
				return kErrNoInterface;
			MoaError err = made->queryInterface (iid, out);
			made->release ();
			return err;
		}
		MoaError beginUsingResources (const char*, MoaLong* token) override
		{
			if (token)
				*token = 1;
			impl.resourcesInUse++;
			return kNoErr;
		}
		MoaError endUsingResources (const char*, MoaLong) override
		{
			impl.resourcesInUse--;
			return kNoErr;
		}
	};

	struct Dictionary : HostObject<IMoaDictionary>
	{
		Host& host;
		size_t entry;
		Dictionary (Host& h, size_t e) : HostObject (ids::unknown), host (h), entry (e) {}
		MoaError put (MoaLong type, const void* data, MoaLong size, const char* key) override
		{
			if (!data || !key || size < 0)
				return kErrBadParam;
			std::string bytes = size == 0 ? std::string (static_cast<const char*> (data))
			                              : std::string (static_cast<const char*> (data), static_cast<size_t> (size));
			host.registry[entry].dictionary[key] = {type, bytes};
			return kNoErr;
		}
	};

	struct Cache : HostObject<IMoaCache, false>
	{
		Host& host;
		explicit Cache (Host& h) : HostObject (ids::unknown), host (h) {}
		MoaError addRegistryEntry (const MoaID* classId, const MoaID* iid, IMoaDictionary** entry) override
		{
			if (!classId || !iid || !entry)
				return kErrBadParam;
			host.registry.push_back ({*classId, *iid, {}});
			*entry = new Dictionary (host, host.registry.size () - 1);
			return kNoErr;
		}
	};

	std::vector<IMoaUnknown*> services ()
	{
		return {&handles, &values, &scriptValues, &utilities, &lists, &text, &calls, &wrapping, &notifications, &valueObjects};
	}

	Memory memory;
	Handles handles;
	Values values;
	ScriptValues scriptValues;
	Utilities utilities;
	Lists lists;
	Text text;
	Calls calls;
	Wrapping wrapping;
	Notifications notifications;
	ValueObjects valueObjects;
	Callback callback;
	Cache cache;
	std::vector<Stream*> streams;
	int resourcesInUse = 0;
};

Host::Impl::Impl (Host& h)
    : host (h), memory (h), values (*this), scriptValues (values), utilities (h), lists (*this), text (h), calls (h),
      wrapping (*this), notifications (h), valueObjects (*this), callback (*this), cache (h)
{
}

Host::Host () : impl (std::make_unique<Impl> (*this)) {}

Host::~Host ()
{
	for (auto* s : impl->streams)
		s->release ();
}

IMoaCallback* Host::callback () { return &impl->callback; }
IMoaMemory* Host::memory () { return &impl->memory; }

MoaMmValue Host::integer (MoaLong value) { return {kInteger, value}; }

MoaMmValue Host::string (const std::string& text)
{
	MoaMmValue v = impl->add (kString);
	impl->entries[static_cast<size_t> (v.data)].text = text;
	return v;
}

MoaMmValue Host::symbol (const std::string& name) { return {kSymbol, impl->intern (name)}; }

MoaSymbol Host::intern (const std::string& name) { return impl->intern (name); }

std::string Host::symbolName (MoaSymbol symbol) const
{
	if (symbol <= 0 || symbol > static_cast<MoaSymbol> (impl->symbols.size ()))
		return "?";
	return impl->symbols[static_cast<size_t> (symbol - 1)];
}

MoaMmValue Host::byteArray (const std::string& bytes, MoaLong reportedLength)
{
	MoaMmValue v = impl->add (kObject);
	impl->entries[static_cast<size_t> (v.data)].object = new Impl::ByteArray (bytes, reportedLength);
	return v;
}

void Host::release (MoaMmValue& value)
{
	impl->release (value);
	value = {};
}

IMoaMmPropertyReference* Host::referenceOf (const MoaMmValue& value) const
{
	if (value.kind != kObject || !impl->isCounted (value))
		return nullptr;
	return impl->entries[static_cast<size_t> (value.data)].reference;
}

int Host::liveValues () const
{
	int n = 0;
	impl->entries.forEach ([&] (const Impl::Entry& e) { n += e.refs > 0 ? 1 : 0; });
	return n;
}

std::string Host::describe (const MoaMmValue& v) const
{
	switch (v.kind)
	{
	case kNone: return "<none>";
	case kVoid: return "<void>";
	case kInteger: return std::to_string (v.data);
	case kSymbol: return "#" + symbolName (v.data);
	default: break;
	}
	if (!impl->isCounted (v))
		return "<released>";
	const Impl::Entry& e = impl->entries[static_cast<size_t> (v.data)];
	std::string out;
	switch (v.kind)
	{
	case kString: return "\"" + e.text + "\"";
	case kObject: return e.reference ? "<ref>" : "<object>";
	case kList:
		out = "[";
		for (size_t i = 0; i < e.items.size (); i++)
			out += (i ? ", " : "") + describe (e.items[i]);
		return out + "]";
	case kPropList:
		if (e.items.empty ())
			return "[:]";
		out = "[";
		for (size_t i = 0; i < e.items.size (); i++)
			out += (i ? ", " : "") + describe (e.keys[i]) + ": " + describe (e.items[i]);
		return out + "]";
	default: return "<?>";
	}
}

int Host::serviceReferences () const
{
	int n = 0;
	for (IMoaUnknown* s : impl->services ())
		n += static_cast<int> (s->addRef ()) - 2, s->release ();
	n += static_cast<int> (impl->callback.addRef ()) - 2;
	impl->callback.release ();
	n += static_cast<int> (impl->memory.addRef ()) - 2;
	impl->memory.release ();
	return n;
}

void Host::idle ()
{
	for (auto* s : impl->streams)
		s->advance ();
	std::vector<Client> now = clients;
	for (auto& c : now)
	{
		bool still = false;
		for (auto& k : clients)
			still = still || (k.client == c.client && k.context == c.context);
		if (still)
			c.client->notify (&c.type, nullptr, c.context);
	}
}

// ---------------------------------------------------------------------------

bool Library::load (const std::string& path, std::string* error)
{
	handle = dlopen (path.c_str (), RTLD_NOW | RTLD_LOCAL);
	if (!handle)
	{
		if (error)
			*error = dlerror ();
		return false;
	}
	getClassInfo = reinterpret_cast<decltype (getClassInfo)> (dlsym (handle, "DllGetClassInfo"));
	getClassForm = reinterpret_cast<decltype (getClassForm)> (dlsym (handle, "DllGetClassForm"));
	getClassObject = reinterpret_cast<decltype (getClassObject)> (dlsym (handle, "DllGetClassObject"));
	getInterfaceEntry = reinterpret_cast<decltype (getInterfaceEntry)> (dlsym (handle, "DllGetInterface"));
	canUnloadNow = reinterpret_cast<decltype (canUnloadNow)> (dlsym (handle, "DllCanUnloadNow"));
	setFileRef = reinterpret_cast<decltype (setFileRef)> (dlsym (handle, "ppcSetFileRef"));
	if (!getClassInfo || !getClassForm || !getClassObject || !getInterfaceEntry || !canUnloadNow || !setFileRef)
	{
		if (error)
			*error = "an entry point of the kit is missing";
		dlclose (handle);
		handle = nullptr;
		return false;
	}
	setFileRef (path.c_str ());
	const moa::MoaClassInfo* table = nullptr;
	MoaLong count = 0;
	if (getClassInfo (&table, &count) != kNoErr || !table || count <= 0)
	{
		if (error)
			*error = "the library publishes no class";
		return false;
	}
	classes.assign (table, table + count);
	for (auto& c : classes)
	{
		MoaLong form = 0;
		if (getClassForm (&c.classId, &form) != kNoErr || form != kClassForm)
		{
			if (error)
				*error = "a class of another object-model form";
			return false;
		}
	}
	return true;
}

MoaError Library::registerAll (Host& host)
{
	for (auto& c : classes)
	{
		IMoaUnknown* object = nullptr;
		MoaError err = make (host, c.classId, &object);
		if (err != kNoErr)
			return err;
		IMoaRegister* reg = nullptr;
		err = getInterfaceEntry (object, &ids::registerInterface, reinterpret_cast<void**> (&reg));
		if (err == kNoErr)
		{
			err = reg->registerXtra (&host.impl->cache, nullptr);
			reg->release ();
		}
		object->release ();
		if (err != kNoErr)
			return err;
	}
	return kNoErr;
}

MoaError Library::make (Host& host, const MoaID& classId, IMoaUnknown** out)
{
	return getClassObject (&classId, host.callback (), host.memory (), out);
}

MoaError Library::getInterface (IMoaUnknown* object, const MoaID& iid, void** out)
{
	return getInterfaceEntry (object, &iid, out);
}

bool Library::canUnload () { return handle && canUnloadNow () == 0; }

bool Library::unload ()
{
	if (!handle || canUnloadNow () != 0)
		return false;
	dlclose (handle);
	handle = nullptr;
	return true;
}

Library::~Library ()
{
	// A library that still has objects stays loaded: their code must outlive them.
	unload ();
}

MoaError callHandler (IMoaMmXScript* script, MoaLong handler, std::vector<MoaMmValue> args, MoaMmValue* result)
{
	std::vector<MoaMmValue> all;
	all.push_back ({kObject, -1}); // the instance itself
	all.insert (all.end (), args.begin (), args.end ());
	MoaMmCallInfo info;
	info.selector = handler;
	info.result = {kVoid, 0};
	info.argCount = static_cast<MoaLong> (all.size ());
	info.args = all.data ();
	MoaError err = script->call (&info);
	if (result)
		*result = info.result;
	return err;
}

} // namespace testhost

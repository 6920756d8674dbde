// The stand-in host's services.
#include "xtras/testhost/testhost.h"

#include <dlfcn.h>
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unordered_map>
#include <iterator>
#include <sstream>
#include <string_view>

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
	/** One value of the store: a fixed record of 32 bytes. Strings shorter
	 * than 16 bytes sit in the record; longer ones, and the values of a list,
	 * are one block each (a list's block grows by doubling; a property list
	 * holds key, value pairs side by side). */
	struct Entry
	{
		static constexpr uint32_t kInline = 16;
		int32_t refs;
		int32_t kind;
		uint32_t length;   ///< bytes of a string, values of a list; the next free record when free
		uint32_t capacity; ///< values a list holds (inline up to kInlineValues); for a string, 1 when its text is a block
		union
		{
			char inlineText[kInline];
			char* text;
			MoaMmValue* items;
			struct
			{
				IMoaUnknown* object;
				IMoaMmPropertyReference* reference;
			} held;
		} u;

		/** A list's values: up to kInlineValues in the record itself, else its block. */
		static constexpr uint32_t kInlineValues = kInline / sizeof (MoaMmValue);
		MoaMmValue* values () { return capacity <= kInlineValues ? reinterpret_cast<MoaMmValue*> (u.inlineText) : u.items; }
		const MoaMmValue* values () const
		{
			return capacity <= kInlineValues ? reinterpret_cast<const MoaMmValue*> (u.inlineText) : u.items;
		}
		std::string_view string () const
		{
			if (kind != kString)
				return {};
			return {capacity ? u.text : u.inlineText, length};
		}
	};
	static_assert (sizeof (Entry) == 32);

	/** The first block of every list: kSmall values, from chunks of fixed
	 * blocks chained through their first word when free. A list that
	 * outgrows it moves to a block of the system's allocator. */
	static constexpr uint32_t kSmall = 8;
	struct SmallBlock
	{
		alignas (MoaMmValue) alignas (void*) unsigned char bytes[kSmall * sizeof (MoaMmValue)];
		SmallBlock* next () const
		{
			SmallBlock* n;
			std::memcpy (&n, bytes, sizeof (n));
			return n;
		}
		void setNext (SmallBlock* n) { std::memcpy (bytes, &n, sizeof (n)); }
	};
	struct SmallBlocks
	{
		std::vector<std::unique_ptr<SmallBlock[]>> chunks;
		SmallBlock* free = nullptr;
		MoaMmValue* take ()
		{
			if (!free)
			{
				chunks.push_back (std::unique_ptr<SmallBlock[]> (new SmallBlock[4096]));
				SmallBlock* chunk = chunks.back ().get ();
				for (size_t i = 4096; i-- > 0;)
				{
					chunk[i].setNext (free);
					free = &chunk[i];
				}
			}
			SmallBlock* b = free;
			free = b->next ();
			return reinterpret_cast<MoaMmValue*> (b->bytes);
		}
		void give (MoaMmValue* values)
		{
			auto* b = reinterpret_cast<SmallBlock*> (values);
			b->setNext (free);
			free = b;
		}
	};
	SmallBlocks smallBlocks;

	/** Frees what the record owns beside itself. */
	void dropBlocks (Entry& e)
	{
		if (e.kind == kString && e.capacity)
			std::free (e.u.text);
		else if ((e.kind == kList || e.kind == kPropList) && e.capacity > Entry::kInlineValues)
		{
			if (e.capacity == kSmall)
				smallBlocks.give (e.u.items);
			else
				std::free (e.u.items);
		}
		e.capacity = 0;
		e.length = 0;
		e.u.items = nullptr;
	}

	explicit Impl (Host& host);
	~Impl ();

	Host& host;
	/** Records in chunks of 4096: they stay where they are as the store
	 * grows; freed records are chained through their length field. */
	struct Store
	{
		std::vector<std::unique_ptr<Entry[]>> chunks;
		size_t count = 0;
		int32_t freeHead = -1;
		int live = 0;
		Store () = default;
		Store (const Store&) = delete;
		Store& operator= (const Store&) = delete;
		size_t size () const { return count; }
		Entry& operator[] (size_t i) { return chunks[i >> 12][i & 4095]; }
		const Entry& operator[] (size_t i) const { return chunks[i >> 12][i & 4095]; }
		int32_t take ()
		{
			live++;
			if (freeHead >= 0)
			{
				int32_t index = freeHead;
				freeHead = static_cast<int32_t> ((*this)[static_cast<size_t> (index)].length);
				return index;
			}
			// Not zeroed: add () writes every field of a record before it is read.
			if ((count & 4095) == 0)
				chunks.push_back (std::unique_ptr<Entry[]> (new Entry[4096]));
			return static_cast<int32_t> (count++);
		}
		void give (int32_t index) { give ((*this)[static_cast<size_t> (index)], index); }
		/** The same with the record already found. */
		void give (Entry& e, int32_t index)
		{
			live--;
			e.refs = 0;
			e.kind = kNone;
			e.length = static_cast<uint32_t> (freeHead);
			freeHead = index;
		}
	};
	Store entries;
	std::vector<std::string> symbols;
	/** Looked up by view: a name already interned costs no string of its own. */
	struct NameHash
	{
		using is_transparent = void;
		size_t operator() (std::string_view name) const { return std::hash<std::string_view> {}(name); }
	};
	std::unordered_map<std::string, MoaSymbol, NameHash, std::equal_to<>> symbolIds;
	/** Values whose last reference went, still to be let go (see release). */
	std::vector<MoaMmValue> pending;
	bool releasing = false;

	static bool isHeld (int32_t kind) { return kind == kString || kind == kList || kind == kPropList || kind == kObject; }
	bool isCounted (const MoaMmValue& v) const
	{
		return isHeld (v.kind) && v.data >= 0 && v.data < static_cast<int32_t> (entries.size ()) &&
		       entries[static_cast<size_t> (v.data)].refs > 0;
	}
	/** The record of a counted value, else null: one look-up for the check and the use. */
	Entry* counted (const MoaMmValue& v)
	{
		if (!isHeld (v.kind) || v.data < 0 || static_cast<size_t> (v.data) >= entries.size ())
			return nullptr;
		Entry& e = entries[static_cast<size_t> (v.data)];
		return e.refs > 0 ? &e : nullptr;
	}
	Entry& entry (const MoaMmValue& v) { return entries[static_cast<size_t> (v.data)]; }
	const Entry& entry (const MoaMmValue& v) const { return entries[static_cast<size_t> (v.data)]; }
	/** A new record with one reference; out names it. */
	Entry& addEntry (int32_t kind, MoaMmValue* out)
	{
		int32_t index = entries.take ();
		Entry& e = entries[static_cast<size_t> (index)];
		e.refs = 1;
		e.kind = kind;
		e.length = 0;
		e.capacity = 0;
		std::memset (&e.u, 0, sizeof (e.u));
		*out = {kind, index};
		return e;
	}
	MoaMmValue add (int32_t kind)
	{
		MoaMmValue v;
		addEntry (kind, &v);
		return v;
	}
	/** A new string value from a terminated text: a short one is measured and
	 * copied into its record in one pass. False (and no value) when a long
	 * one's block cannot be had. */
	bool addText (const char* text, MoaMmValue* out)
	{
		Entry& e = addEntry (kString, out);
		uint32_t n = 0;
		while (n < Entry::kInline && text[n])
		{
			e.u.inlineText[n] = text[n];
			n++;
		}
		if (n < Entry::kInline)
		{
			e.length = n;
			return true;
		}
		// A long text: the record goes back and the text gets a block of its own.
		entries.give (out->data);
		*out = {};
		return addString (text, n + std::strlen (text + n), out);
	}
	/** A new string value; false (and no value) when its block cannot be had. */
	bool addString (const char* text, size_t length, MoaMmValue* out)
	{
		if (length >= UINT32_MAX)
			return false;
		char* block = nullptr;
		if (length >= Entry::kInline)
		{
			block = static_cast<char*> (std::malloc (length + 1));
			if (!block)
				return false;
			std::memcpy (block, text, length);
			block[length] = 0;
		}
		*out = add (kString);
		Entry& e = entry (*out);
		e.length = static_cast<uint32_t> (length);
		if (block)
		{
			e.capacity = 1;
			e.u.text = block;
		}
		else
			std::memcpy (e.u.inlineText, text, length);
		return true;
	}
	/** Appends n values (each gets a reference) to a list's block. */
	MoaError append (Entry& e, const MoaMmValue* values, uint32_t n)
	{
		if (e.length + n > e.capacity)
		{
			if (e.capacity == 0 && n <= Entry::kInlineValues)
				e.capacity = Entry::kInlineValues;
			else if (e.capacity <= Entry::kInlineValues && e.length + n <= kSmall)
			{
				MoaMmValue* block = smallBlocks.take ();
				std::memcpy (block, e.values (), e.length * sizeof (MoaMmValue));
				e.u.items = block;
				e.capacity = kSmall;
			}
			else
			{
				uint32_t capacity = std::max (e.capacity, kSmall);
				while (capacity < e.length + n)
				{
					if (capacity > UINT32_MAX / 2 / sizeof (MoaMmValue))
						return kErrOutOfMem;
					capacity *= 2;
				}
				MoaMmValue* items;
				if (e.capacity <= kSmall)
				{
					// Out of the record or the small block into a block of its own.
					items = static_cast<MoaMmValue*> (std::malloc (capacity * sizeof (MoaMmValue)));
					if (items)
					{
						std::memcpy (items, e.values (), e.length * sizeof (MoaMmValue));
						if (e.capacity == kSmall)
							smallBlocks.give (e.u.items);
					}
				}
				else
					items = static_cast<MoaMmValue*> (std::realloc (e.u.items, capacity * sizeof (MoaMmValue)));
				if (!items)
					return kErrOutOfMem;
				e.u.items = items;
				e.capacity = capacity;
			}
		}
		MoaMmValue* items = e.values ();
		for (uint32_t i = 0; i < n; i++)
		{
			addRef (values[i]);
			items[e.length++] = values[i];
		}
		return kNoErr;
	}
	void addRef (const MoaMmValue& v)
	{
		if (Entry* e = counted (v))
			e->refs++;
	}
	/** Without recursion: lists nest as deep as the documents they hold. A
	 * release that comes while one runs (an object letting its values go)
	 * joins the running one's work. */
	void release (const MoaMmValue& v)
	{
		Entry* first = counted (v);
		if (!first)
			return;
		if (first->refs > 1)
		{
			first->refs--; // the common case: the list it went into still holds it
			return;
		}
		releaseLast (v);
	}
	/** The last reference of a counted value goes: it and what it alone holds. */
	void releaseLast (const MoaMmValue& v)
	{
		if (releasing)
		{
			pending.push_back (v);
			return;
		}
		releasing = true;
		MoaMmValue next = v;
		for (;;)
		{
			if (Entry* counts = counted (next))
			{
				Entry& e = *counts;
				if (--e.refs == 0)
				{
					IMoaUnknown* object = nullptr;
					if (e.kind == kList || e.kind == kPropList)
					{
						// Strings whose last reference goes here go at once; the rest waits.
						const MoaMmValue* items = e.values ();
						for (uint32_t i = 0; i < e.length; i++)
						{
							const MoaMmValue item = items[i];
							Entry* heldEntry = counted (item);
							if (!heldEntry)
								continue;
							Entry& held = *heldEntry;
							if (held.refs > 1)
								held.refs--;
							else if (held.kind == kString)
							{
								if (held.capacity)
									std::free (held.u.text);
								entries.give (held, item.data);
							}
							else
								pending.push_back (item);
						}
					}
					else if (e.kind == kObject)
						object = e.u.held.object;
					dropBlocks (e);
					entries.give (e, next.data);
					if (object)
						object->release (); // may release values again: they join pending
				}
			}
			if (pending.empty ())
				break;
			next = pending.back ();
			pending.pop_back ();
		}
		releasing = false;
	}
	MoaSymbol intern (std::string_view name)
	{
		auto it = symbolIds.find (name);
		if (it != symbolIds.end ())
			return it->second;
		symbols.emplace_back (name);
		MoaSymbol id = static_cast<MoaSymbol> (symbols.size ());
		symbolIds.emplace (symbols.back (), id);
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
			return impl.addText (text, out) ? kNoErr : kErrOutOfMem;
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
				text = impl.entry (*value).string ();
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
			*length = static_cast<MoaLong> (impl.entry (*value).length);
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
				*out = impl.intern (impl.entry (*value).string ());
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
			Entry* e = list && value && list->kind == kList ? impl.counted (*list) : nullptr;
			if (!e)
				return kErrBadParam;
			return impl.append (*e, value, 1);
		}
		MoaError appendProp (MoaMmValue* list, const MoaMmValue* key, const MoaMmValue* value) override
		{
			Entry* e = list && key && value && list->kind == kPropList ? impl.counted (*list) : nullptr;
			if (!e)
				return kErrBadParam;
			const MoaMmValue pair[2] = {*key, *value};
			return impl.append (*e, pair, 2);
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
			impl.entry (*out).u.held.object = reference;
			impl.entry (*out).u.held.reference = reference;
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
			*out = impl.entry (*value).u.held.object;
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

Host::Impl::~Impl ()
{
	for (size_t i = 0; i < entries.size (); i++)
		if (entries[i].refs > 0)
			dropBlocks (entries[i]);
}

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
	MoaMmValue v;
	if (!impl->addString (text.data (), text.size (), &v))
		std::abort (); // the tests' own values: no failure is asked for here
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
	impl->entry (v).u.held.object = new Impl::ByteArray (bytes, reportedLength);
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
	return impl->entry (value).u.held.reference;
}

int Host::liveValues () const
{
	return impl->entries.live;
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
	const Impl::Entry& e = impl->entry (v);
	std::string out;
	switch (v.kind)
	{
	case kString: return "\"" + std::string (e.string ()) + "\"";
	case kObject: return e.u.held.reference ? "<ref>" : "<object>";
	case kList:
		out = "[";
		for (uint32_t i = 0; i < e.length; i++)
			out += (i ? ", " : "") + describe (e.values ()[i]);
		return out + "]";
	case kPropList:
		if (e.length == 0)
			return "[:]";
		out = "[";
		for (uint32_t i = 0; i + 1 < e.length; i += 2)
			out += (i ? ", " : "") + describe (e.values ()[i]) + ": " + describe (e.values ()[i + 1]);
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

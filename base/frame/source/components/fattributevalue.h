// Typed values with ownership flags (FAttributeValue), their keyed forms
// (by 32-bit ID or by name) and the lazily created keyed list that nodes,
// views, menu items, project objects and attribute sets carry.
#pragma once

#include "core/fnumeric.h"
#include "core/fstring.h"
#include "objects/cmobject.h"

#include <atomic>
#include <type_traits>

class CmArray;
class CmOrderedArray;
class CmString;

/** One typed value: an int64, a double, an object (owned, shared or
 * borrowed), an interface object, an untyped pointer, or a text (owned or
 * held by reference, 8-bit or 16-bit). An owned text of up to kInlineUnits8
 * 8-bit or kInlineUnits16 16-bit characters lives inside the value (most
 * texts of a project's entries are that short: no separate object to
 * allocate, free or fetch); a longer one in a CmString of its own. Every
 * setter releases what the value held first; the persistent bits survive
 * every change. No lock: one thread at a time. */
class FAttributeValue : public CmObject
{
public:
	DECLARE_CMCLASS (FAttributeValue, CmObject)

	enum Flags : uint16
	{
		// kinds (at most one)
		kInteger = 0x001,
		kObject = 0x002,
		kFloat = 0x004,
		kText = 0x008,
		kInterface = 0x100,
		kPointer = 0x200,
		kKindMask = 0x30F,
		// details
		kByReference = 0x010, ///< text held by reference; object shared
		kShared = 0x010,
		kOwned = 0x020,
		kWide = 0x400,
		// persistent bits
		kNotInAttributes = 0x040, ///< not carried over into attribute sets
		kNotCopied = 0x080,       ///< left out when the list is copied
		kUnshared = 0x800,        ///< an object written unshared into a binary archive
		kPersistentMask = kNotInAttributes | kNotCopied | kUnshared,
	};

	FAttributeValue () : inline8 {} {}
	/** Integers, floats and pointers are copied; an owned object is cloned,
	 * a shared one shared again, a borrowed one borrowed; an owned interface
	 * object is cloned through ICloneable or else shared; a referenced text
	 * stays referenced, an owned text is copied. */
	FAttributeValue (const FAttributeValue& other);
	FAttributeValue& operator= (const FAttributeValue&) = delete;
	~FAttributeValue () override { clear (); }

	/** Releases a shared or owned object or interface and an owned text; the
	 * value becomes null, the flags stay. */
	void clear ();
	void setInt (int64 value);
	void setFloat (double value);
	void setPointer (void* value);
	/** ownership: kShared (a reference is added), kOwned (takes over the
	 * caller's reference) or 0 (borrowed). Nothing when it already holds
	 * this very object. */
	void setObject (CmObject* object, uint16 ownership);
	void setInterface (FUnknown* object, uint16 ownership);
	/** Characters of an owned text kept inside the value (without the
	 * terminator). */
	static constexpr int32 kInlineUnits8 = 15;
	static constexpr int32 kInlineUnits16 = 7;

	/** Copies the text (a long one reusing an owned CmString), or with
	 * byReference points at the caller's text, which must outlive the value. */
	void setText8 (const char8* text, bool byReference = false);
	void setText16 (const char16* text, bool byReference = false);
	/** Owned copy of count characters (no terminator needed; count >= 0):
	 * what setText8 or setText16 of that text would hold, for readers that
	 * know the length. */
	void setCountedText (const char8* text, int32 count);
	void setCountedText (const char16* text, int32 count);
	/** Owned text in the text's width: what setText8 or setText16 would
	 * hold. A long text's buffer is taken over without a copy; the text is
	 * left empty in its width either way. */
	void takeText (String& text);
	/** A text held by reference becomes an owned copy of the same width. */
	void makeTextOwned ();
	/** An object value's object, forgotten without a release; else null. */
	CmObject* takeObject ();

	/** Integer: the value; text: the first integer found in it; else 0. */
	int64 getInt () const;
	/** Float: the value; text: the first number found in it (a comma read as
	 * a decimal point); else 0. */
	double getFloat () const;
	/** The text in that width (owned texts convert in place; a referenced
	 * text of the other width first becomes an owned copy); a CmString
	 * object value's text; else null. */
	const char16* getText16 ()
	{
		if (getKind () == kText && (flags & kByReference ? (flags & kWide) != 0 : textForm == kInlineText16))
			return flags & kByReference ? text16 : inline16;
		return getText16Slow ();
	}
	const char8* getText8 ()
	{
		if (getKind () == kText && (flags & kByReference ? !(flags & kWide) : textForm == kInlineText8))
			return flags & kByReference ? text8 : inline8;
		return getText8Slow ();
	}
	bool isText16 () const
	{
		if (getKind () == kText && ((flags & kByReference) || textForm != kHeapText))
			return flags & kByReference ? (flags & kWide) != 0 : textForm == kInlineText16;
		return isText16Slow ();
	}
	void* getPointer () const { return (flags & kKindMask) == kPointer ? pointer : nullptr; }

	uint16 getFlags () const { return flags; }
	uint16 getKind () const { return flags & kKindMask; }
	CmObject* getObjectValue () const { return (flags & kKindMask) == kObject ? object : nullptr; }
	FUnknown* getInterfaceValue () const { return (flags & kKindMask) == kInterface ? unknown : nullptr; }
	/** An owned text (inside the value or in an object of its own). */
	bool hasOwnedText () const { return getKind () == kText && !(flags & kByReference); }
	/** The separate object of an owned text that does not live inside the
	 * value (to fetch it ahead of a walk); else null. */
	const CmString* getTextObject () const { return hasOwnedText () && textForm == kHeapText ? string : nullptr; }
	/** The integer in one step: a value raised in place (storeRawInt) may be
	 * read on another thread beside its writer. */
	int64 getRawInt () const { return std::atomic_ref<int64> (const_cast<int64&> (intValue)).load (std::memory_order_relaxed); }
	/** Changes an integer value in place, in one step; the kind (and every
	 * flag) stays as it is. For a value other threads read while one thread
	 * raises it (a take's frame count: the writer raises it, the worker's
	 * header refresh and the main thread read it). */
	void storeRawInt (int64 value) { std::atomic_ref<int64> (intValue).store (value, std::memory_order_relaxed); }
	double getRawFloat () const { return floatValue; }

	/** uint16 flags, then the value by kind: objects through the archive
	 * (shared unless kUnshared), owned texts as CmString objects, integers
	 * and doubles as they are. Referenced texts, pointers and empty values
	 * cannot be stored. */
	bool store (FArchive& archive) override;
	/** Reads the flags and the value of that kind; an unknown kind records
	 * -97 in the archive and fails. */
	bool load (FArchive& archive) override;

	/** Persistent bits from the constructor flags of the keyed kinds: bit 0
	 * not in attribute sets, bit 1 not copied, bit 3 unshared. Bit 2 (kAddNew)
	 * is read by the list setters. */
	static uint16 persistentBits (int32 constructorFlags);
	static constexpr int32 kAddNew = 4;

protected:
	void setKind (uint16 kind) { flags = (uint16)((flags & kPersistentMask) | kind); }

	// Where an owned text is: in string (also when there is none), or inside
	// the value in either width. Its own byte, not a flag: the stored flags
	// keep the width the text was set in (getText8 and getText16 convert the
	// text, never the flags), so the written bytes do not depend on the form.
	enum TextForm : uint8
	{
		kHeapText,
		kInlineText8,
		kInlineText16
	};

	// The flags, the form and the keyed kinds' byte come first: they fill the
	// room behind the reference count, and the 16 bytes of the union hold a
	// short text without growing a named entry beyond 40 bytes.
	uint16 flags = 0;
	TextForm textForm = kHeapText;
	uint8 keyByte = 0; ///< for the keyed kinds (FStringIDAttribute: how the name is held)
	union
	{
		int64 intValue;
		double floatValue;
		void* pointer;
		CmObject* object;
		FUnknown* unknown;
		CmString* string;
		const char8* text8;
		const char16* text16;
		char8 inline8[kInlineUnits8 + 1];
		char16 inline16[kInlineUnits16 + 1];
	};

private:
	const char16* getText16Slow ();
	const char8* getText8Slow ();
	bool isText16Slow () const;
	/** The owned text as a view in its current width (empty when none). */
	ConstString ownedTextView () const;
	/** Drops an owned text's CmString, if any; the union becomes zeros. */
	void releaseText ();
	/** An owned text in this width from count units: inside when it fits,
	 * else in the CmString (reused when there is one). */
	void storeOwnedText (const void* units, int32 count, bool wide);
	/** The text kept inside converted in place to the other width, as a
	 * CmString converts its own; false (the text as it was) when it does not
	 * convert. */
	bool convertKeptText (bool toWide);
	/** A text kept inside moves to a CmString of its own (which the archive
	 * form writes). */
	CmString* textObject ();
};

/** A value keyed by a 32-bit ID (usually a four-character code); ordered by
 * the ID as an unsigned number. */
class FIntIDAttribute : public FAttributeValue
{
public:
	DECLARE_CMCLASS (FIntIDAttribute, FAttributeValue)

	explicit FIntIDAttribute (uint32 id = 0, int32 constructorFlags = 0) : id (id)
	{
		flags = persistentBits (constructorFlags);
	}
	FIntIDAttribute (const FIntIDAttribute& other) = default;

	uint32 getKey () const { return id; }
	bool matches (uint32 key) const { return id == key; }

	bool isEqual (const CmObject* other) const override;
	int32 compare (const CmObject* other) const override;
	/** int32 id, then the value. */
	bool store (FArchive& archive) override;
	bool load (FArchive& archive) override;

	uint32 id;
};

/** A value keyed by an 8-bit name, held as an owned copy or (for lookup
 * keys) as a reference to the caller's text; the reference wins when it is
 * not empty. Names compare case-sensitively. Short names, which repeat over
 * the thousands of entries of a project, are kept once for the process (see
 * sharedAttributeName) and referred to instead of copied. */
class FStringIDAttribute : public FAttributeValue
{
public:
	DECLARE_CMCLASS (FStringIDAttribute, FAttributeValue)

	FStringIDAttribute () = default;
	/** copyName false: a lookup key referring to the caller's text. */
	FStringIDAttribute (const char8* name, int32 constructorFlags, bool copyName = true);
	FStringIDAttribute (const FStringIDAttribute& other);
	/** A name sharedAttributeName answered, referred to (readers that found
	 * it already). */
	struct KeptName
	{
		const char8* name;
	};
	explicit FStringIDAttribute (KeptName kept) : key (kept.name) { keyByte = kSharedName; }
	~FStringIDAttribute () override;

	/** The name in use. */
	const char8* getKey () const { return key ? key : ""; }
	/** Takes an owned copy of the name (loaders; not while in a sorted container). */
	void setName (const char8* key) { ownName (key); }
	/** The name of an entry (not of a lookup key). */
	ConstString getOwnedName () const { return ConstString (getKey ()); }
	bool matches (const char8* key) const;
	/** matches, given the key's shared copy (sharedAttributeName, or null):
	 * an entry holding a shared name matches only that same copy, with no
	 * comparison of the texts. */
	bool matchesShared (const char8* shared, const char8* key) const
	{
		if (shared && nameMode () == kSharedName)
			return this->key == shared;
		return matches (key);
	}

	bool isEqual (const CmObject* other) const override;
	int32 compare (const CmObject* other) const override;
	/** The owned name as an archive string, then the value. */
	bool store (FArchive& archive) override;
	bool load (FArchive& archive) override;

private:
	// How the name is held, in the value's keyByte (which fills padding, so
	// that an entry fits 40 bytes).
	enum NameMode : uint8
	{
		kBorrowedName, ///< the caller's text (lookup keys)
		kSharedName,   ///< a kept name (sharedAttributeName)
		kOwnedName     ///< a copy of the entry's own (new[])
	};
	void ownName (const char8* name);
	NameMode nameMode () const { return (NameMode)keyByte; }

	const char8* key = nullptr;
};

/** The process's one copy of a short name (entry names, class names), kept
 * until the process ends; null for longer names and once the table is full
 * (a bounded number of names, so that data read from outside cannot grow it
 * without end). Any thread. */
const char8* sharedAttributeName (const char8* name);
/** The same for a name whose end is known (readers): name[bound] is a zero
 * byte, and the name ends there or at a zero byte before. A short name met
 * before on this thread is found from its bytes without a hash or a
 * comparison. */
const char8* sharedAttributeName (const char8* name, size_t bound);

/** The keyed list mixin: a pointer to its container (CmArray: insertion
 * order; CmOrderedArray: sorted by key), null until the first entry, then
 * owning with growth step 10. Lookups find the first entry of a key.
 * No lock: one thread at a time. */
template <class Entry, class Key, class Container> class FAttributeList
{
public:
	FAttributeList () = default;
	/** A new container with a clone of every entry not marked kNotCopied. */
	FAttributeList (const FAttributeList& other);
	FAttributeList& operator= (const FAttributeList&) = delete;
	~FAttributeList ();

	Entry* findAttribute (Key key) const;
	int32 indexOf (Key key) const;
	bool hasAttribute (Key key) const { return indexOf (key) >= 0; }
	/** Removes (and releases) the first entry of the key. */
	bool removeAttribute (Key key);
	int32 countAttributes () const;
	Entry* attributeAt (int32 index) const;

	// Setters: unless flags has kAddNew, the first entry of the key gets the
	// value; otherwise a new entry is appended. All answer true.
	bool setInt (Key key, int64 value, int32 flags = 0);
	bool setFloat (Key key, double value, int32 flags = 0);
	/** mode bit 0: keep the caller's text by reference. */
	bool setString (Key key, const char8* text, int32 mode = 0, int32 flags = 0);
	bool setString (Key key, const char16* text, int32 mode = 0, int32 flags = 0);
	/** ownership 1 owned, 2 shared, else borrowed; a null object removes the entry. */
	bool setAttributeObject (Key key, CmObject* object, int32 ownership, int32 flags = 0);
	/** The object of an object value, or the CmObject behind an interface
	 * value; null for other kinds, or when not of the class (with bases). No
	 * reference is added. */
	CmObject* getObject (Key key, const char8* className = nullptr) const;

	/** The container itself (null before the first entry). */
	Container* getAttributes () const { return attributes; }
	/** The container, created (owning, step 10, room for capacity entries)
	 * when there is none yet. */
	Container* ensureContainer (int32 capacity = 0);
	/** Releases the own container and holds container instead, with a
	 * reference added (two lists may share one container). */
	void shareContainer (Container* container);
	/** Finds the first entry of the key or, with kAddNew in flags or when
	 * there is none, appends a new one. */
	Entry* entryFor (Key key, int32 flags);

protected:

	Container* attributes = nullptr;
};

extern template class FAttributeList<FIntIDAttribute, uint32, CmOrderedArray>;
extern template class FAttributeList<FStringIDAttribute, const char8*, CmOrderedArray>;
extern template class FAttributeList<FStringIDAttribute, const char8*, CmArray>;
extern template class FAttributeList<FIntIDAttribute, uint32, CmArray>;

using FIntIDAttributeList = FAttributeList<FIntIDAttribute, uint32, CmOrderedArray>;
using FStringIDAttributeList = FAttributeList<FStringIDAttribute, const char8*, CmOrderedArray>;

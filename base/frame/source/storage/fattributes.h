// FAttributes: the named, typed attribute set, the second persistent form of
// every CmObject. Entries keep insertion order and may repeat a name: a
// lookup takes the first entry of the name; "replace" stores over that entry
// (or appends), "append" always appends (the readers append).
#pragma once

#include "components/fattributevalue.h"
#include "storage/iattributes.h"

class CmArray;
class FAttrList;
class IArchiveErrorHook;
class FObjectList;
class FStringList;
class FSubList;

/** The attribute set. Its entries live in a reference-counted array that
 * storeAttributes and loadAttributes share between two sets (a change through
 * either is seen by both); clone copies. No lock: a set and the cursors of
 * its lists belong to one thread at a time. */
class FAttributes : public CmObject, public IAttributes2
{
public:
	DECLARE_CMCLASS (FAttributes, CmObject)

	FAttributes () = default;
	/** A copy of the other's entries (those not marked kNotCopied). */
	FAttributes (const FAttributes& other) : CmObject (other), values (other.values) {}
	FAttributes& operator= (const FAttributes&) = delete;

	// ---- FUnknown / CmObject ----
	/** Answers the IAttributes and IAttributes2 IDs with the module face. */
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }
	/** Reads a set in the binary attribute form, appending to the entries. */
	bool load (FArchive& archive) override;
	/** Writes the set in the binary attribute form. */
	bool store (FArchive& archive) override;
	/** The target shares this set's entries (an empty array is made first
	 * when there is none); true. */
	bool storeAttributes (FAttributes& target) override;
	/** This set shares the source's entries; true. */
	bool loadAttributes (FAttributes& source) override;

	// ---- IAttributes2 (0 success, 1 false or not stored) ----
	tresult setTyped (const char* name, const FVariant& value) override;
	tresult queueTyped (const char* name, const FVariant& value) override;
	tresult setBinary (const char* name, const void* data, int32 size, bool copy) override;
	tresult getTyped (const char* name, FVariant& value) override;
	tresult unqueueTyped (const char* name, FVariant& value) override;
	int32 countQueue (const char* name) override { return countList (name); }
	tresult resetQueue (const char* name) override;
	tresult resetAllQueues () override;
	tresult getBinary (const char* name, void* buffer, uint32 size) override;
	int32 getBinarySize (const char* name) override { return getBinaryDataSize (name); }
	int32 countAttributes () override { return values.countAttributes (); }
	const char* getAttributeName (int32 index) override;

	// ---- plain values ----
	void setInt (const char8* name, int64 value);
	void setFloat (const char8* name, double value);
	/** In the string's width; copy false keeps the string's text pointer,
	 * which must outlive the entry. */
	void setString (const char8* name, const ConstString& text, bool copy = true);
	/** A null text removes the entry of the name and answers false. */
	bool setText8 (const char8* name, const char8* text, bool copy = true);
	bool setText16 (const char8* name, const char16* text, bool copy = true);
	void appendInt (const char8* name, int64 value);
	void appendFloat (const char8* name, double value);
	void appendText8 (const char8* name, const char8* text);
	void appendText16 (const char8* name, const char16* text);

	/** Integer, double (truncated; NaN 0, beyond the range its nearest end)
	 * or text parsed as an integer from the first position that reads; false
	 * when absent, of another kind or unparsable. */
	bool getInt64 (const char8* name, int64& value);
	/** getInt64 narrowed to the width of value. */
	template <class T> bool getNarrowed (const char8* name, T& value)
	{
		int64 wide = 0;
		if (!getInt64 (name, wide))
			return false;
		value = (T)wide;
		return true;
	}
	bool getInt32 (const char8* name, int32& value) { return getNarrowed (name, value); }
	bool getInt32 (const char8* name, uint32& value) { return getNarrowed (name, value); }
	bool getInt16 (const char8* name, int16& value) { return getNarrowed (name, value); }
	bool getInt16 (const char8* name, uint16& value) { return getNarrowed (name, value); }
	bool getInt8 (const char8* name, int8& value) { return getNarrowed (name, value); }
	bool getInt8 (const char8* name, uint8& value) { return getNarrowed (name, value); }
	/** getInt64 > 0. */
	bool getBool (const char8* name, bool& value);
	int64 getInt64Value (const char8* name);
	/** Integer converted, double, or text parsed as a number (a comma read as
	 * a decimal point). */
	bool getDouble (const char8* name, double& value);
	bool getFloat (const char8* name, float& value);
	double getDoubleValue (const char8* name);
	/** A text entry copied in its width; false for any other kind. */
	bool getString (const char8* name, String& value);
	/** The text in that width (converted in place); null when absent or no text. */
	const char8* getValueText8 (const char8* name);
	const char16* getValueText16 (const char8* name);

	bool hasAttribute (const char8* name) const { return values.hasAttribute (name); }
	bool removeAttribute (const char8* name) { return values.removeAttribute (name); }
	/** Removes (and releases) every entry from the index on: what a failed
	 * read appended. */
	void removeEntriesFrom (int32 index);
	void clear ();

	// ---- objects ----
	/** owned: the set takes over the caller's reference; else borrowed. A
	 * null object is ignored (true). Replace. */
	bool setObject (const char8* name, CmObject* object, bool owned);
	/** As setObject, but a null object removes the entry. */
	bool putObject (const char8* name, CmObject* object, bool owned);
	/** Appends an object entry (what the readers do). */
	void appendObjectEntry (const char8* name, CmObject* object, bool owned);
	/** The object's attributes as a nested set under the name; false and
	 * nothing stored when its storeAttributes fails. */
	bool storeObject (const char8* name, CmObject* object);
	/** The object's loadAttributes with the nested set of the name. */
	bool loadObject (const char8* name, CmObject* object);
	/** The nested set of the name; no reference added. */
	FAttributes* getSubAttributes (const char8* name);
	/** The object of the name (a placeholder resolved), when of the class
	 * (with bases); a reference is added for the caller. */
	CmObject* getObject (const char8* name, const char8* className = nullptr);

	// ---- lists ----
	void addInt (const char8* name, int64 value);
	void addFloat (const char8* name, double value);
	/** false for a null text or when the existing list's owning differs
	 * from copy. */
	bool addString (const char8* name, const char16* text, bool copy = true);
	/** The text widened (default 8-bit encoding) into an owning list. */
	bool addString8 (const char8* name, const char8* text);
	/** false when an existing list has the other mode. */
	bool appendObject (const char8* name, CmObject* object, bool owning);
	/** The list takes over the caller's reference. */
	void addSubAttributes (const char8* name, FAttributes* set);
	bool storeObjectInSubList (const char8* name, CmObject* object, bool snapshot);
	// The next element; at the end false / null and the cursor back to 0.
	bool nextInt64 (const char8* name, int64& value);
	/** nextInt64 narrowed to the width of value. */
	template <class T> bool nextNarrowed (const char8* name, T& value)
	{
		int64 wide = 0;
		if (!nextInt64 (name, wide))
			return false;
		value = (T)wide;
		return true;
	}
	bool nextInt32 (const char8* name, int32& value) { return nextNarrowed (name, value); }
	bool nextInt16 (const char8* name, int16& value) { return nextNarrowed (name, value); }
	bool nextFloat (const char8* name, double& value);
	bool nextString (const char8* name, String& value);
	/** A placeholder resolved, a reference added; an element not of the
	 * class gives null but is passed. */
	CmObject* nextObject (const char8* name, const char8* className = nullptr);
	/** A reference added. */
	FAttributes* nextSubAttributes (const char8* name);
	bool loadNextFromSubList (const char8* name, CmObject* object);
	int32 countList (const char8* name);
	bool resetList (const char8* name);
	/** The stored attributes of an unresolved placeholder entry. */
	FAttributes* getInstanceAttributes (const char8* name);
	/** The stored attributes of the first placeholder element of the object
	 * list (of the class when given). */
	FAttributes* findInstanceAttributes (const char8* name, const char8* className = nullptr);

	// ---- byte blocks ----
	/** copy: a CmBuffer with a copy; else an FAttrBuffer borrowing the bytes. */
	void putBinary (const char8* name, const void* data, int32 size, bool copy);
	/** The bytes and size of a CmBuffer, FAttrBuffer or FMemoryStream. */
	const void* getBinaryData (const char8* name);
	int32 getBinaryDataSize (const char8* name);
	/** Copies size bytes when the block holds at least that many. */
	bool copyBinary (const char8* name, void* buffer, uint32 size);

	/** Every list cursor to 0, recursively. */
	void resetCursors ();
	/** Turns every borrowed part into an owned snapshot (objects into object
	 * records), recursively; false when an object's storeAttributes fails.
	 * A set its owner writes when the set is written (FStreamedSet) stays. */
	bool makeOwnedCopies ();

	// ---- "Additional Attributes" of objects with value lists of their own ----
	bool storeAdditional (FStringIDAttributeList& list, const char8* name = nullptr);
	bool loadAdditional (FStringIDAttributeList& list, const char8* name = nullptr, bool keepExisting = false);
	bool storeAdditionalIntIDs (FIntIDAttributeList& list, const char8* name = nullptr);
	bool loadAdditionalIntIDs (FIntIDAttributeList& list, const char8* name = nullptr, bool keepExisting = false);
	/** The entry name of a 32-bit ID: its four bytes as characters, lowest
	 * first, up to the first zero byte, when all are below 128; otherwise
	 * "IntID:" and the decimal ID. */
	static void nameOfIntID (uint32 id, String& name);
	/** The ID of such a name; false for an "IntID:" name without a number. */
	static bool intIDOfName (const char8* name, uint32& id);

	// ---- entries ----
	FStringIDAttribute* findEntry (const char8* name) const { return values.findAttribute (name); }
	FStringIDAttribute* entryAt (int32 index) const { return values.attributeAt (index); }
	/** The shared entry array (null before the first store). */
	CmArray* getValues () const { return values.getAttributes (); }

	static constexpr const char8* kAdditionalAttributes = "Additional Attributes";

	/** A new entry appended under the name (no value yet). */
	FStringIDAttribute* appendEntry (const char8* name);
	/** The same under a name sharedAttributeName answered (not looked up again). */
	FStringIDAttribute* appendEntry (FStringIDAttribute::KeptName name);
	/** Room for n more entries without growing (readers that know the count). */
	void reserveEntries (int32 n);
	/** A copy of every entry of the other set (those not marked kNotCopied),
	 * appended after this set's entries, in the other's order. */
	void appendCopiesOf (const FAttributes& other);

private:
	FStringIDAttribute* replaceEntry (const char8* name) { return values.entryFor (name, 0); }
	template <class ListClass> ListClass* findList (const char8* name);
	template <class ListClass, class T> bool nextElement (const char8* name, T& value);
	FAttrList* findAnyList (const char8* name);

	FAttributeList<FStringIDAttribute, const char8*, CmArray> values;
};

/** The bytes and size of a byte block entry's object (CmBuffer, FAttrBuffer
 * or FMemoryStream); false for any other object. */
bool binaryBlockOf (CmObject* object, const void*& data, int32& size);

/** Installs an error hook that the attribute codecs tell of unknown classes
 * (-98 and the class name) while the scope lives; the previous hook comes
 * back at its end. Process-wide: install it on the thread that reads. */
class AttributeErrorHookScope
{
public:
	explicit AttributeErrorHookScope (IArchiveErrorHook* hook);
	~AttributeErrorHookScope ();
	AttributeErrorHookScope (const AttributeErrorHookScope&) = delete;
	AttributeErrorHookScope& operator= (const AttributeErrorHookScope&) = delete;

	/** Tells the installed hook, if any. */
	static void report (int32 code, const char8* className);

private:
	IArchiveErrorHook* previous;
};

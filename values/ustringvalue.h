// Text and list values: UStringValue (a text), UStringListValue (an integer
// value selecting one entry of a list of texts; its range follows the list)
// and URecentStringListValue (newest entry first, at most "Max Recent"
// entries). Main thread, like every value.
#pragma once

#include "core/fstring.h"
#include "values/uintvalue.h"

#include <vector>

class CmContainer;

/** The list face of a string-list value. */
class IStringList : public FUnknown
{
public:
	/** appendString of the class (a recent list appends by its rule). */
	virtual void append (const char16* text) = 0;
	/** Each text of a null-terminated table. */
	virtual void appendStrings (const char16* const* table) = 0;
	virtual bool setStringAt (int32 index, const char16* text) = 0;
	virtual const char16* getStringAt (int32 index) = 0;
	virtual void removeAllStrings () = 0;
	virtual bool removeStringAt (int32 index) = 0;
	virtual int32 count () = 0;
	virtual bool contains (const char16* text) = 0;

	static constexpr FUID iid{0xD96D547F, 0xA0C44C71, 0xB6293249, 0x0B911ACD};

protected:
	~IStringList () = default;
};

class UStringValue : public UValue
{
public:
	DECLARE_CMCLASS (UStringValue, UValue)

	/** Flags 0x201; the text given, or empty. */
	explicit UStringValue (const char16* text = nullptr);
	UStringValue (const UStringValue& other) = default;

	virtual const String& getText () { return text; }
	/** Copies a text that differs (exact comparison) and announces 1; the
	 * target is not told. (The value interface's setText (char16*) stays
	 * the user's text input, which tells the target.) */
	void setText (const ConstString& newText);
	using UValue::setText;
	/** setText, then the target is told (always). */
	void setTextAndNotify (const ConstString& newText);

	/** 1 when the text is not empty. */
	int32 getValue () override { return text.isEmpty () ? 0 : 1; }
	/** From another text value: its text, and the target is told. */
	void copyValueFrom (UValue* other) override;
	void toString (String& out) override;
	void fromString (const char16* newText) override;
	int32 getValueType () override { return UValueFlags::kTextType; }

	/** The text as an archive string; loading tells the target. */
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;
	/** "String"; loading answers whether it was present. */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

protected:
	String text;
};

/** A name the user types into a field (a track's, a preset's): taken
 * trimmed; a blank text (nothing but spaces) is refused and told once
 * (ValueEntry::tellBlankName), the value kept. The field word names what is
 * named in the told text ("the track"); it must outlive the value (a
 * literal). setText and setTextAndNotify still take any text. */
class UNameEntryValue : public UStringValue
{
public:
	DECLARE_CMCLASS (UNameEntryValue, UStringValue)

	explicit UNameEntryValue (const char16* text = nullptr, const char16* field = nullptr)
	: UStringValue (text), field (field)
	{
	}
	UNameEntryValue (const UNameEntryValue& other) = default;

	void fromString (const char16* newText) override;

protected:
	const char16* field;
};

class UStringListValue : public UIntDefValue, public IStringList
{
public:
	DECLARE_CMCLASS (UStringListValue, UIntDefValue)

	/** Empty: value, min and max -1, default 0, flags 0x203. With a table,
	 * each of its texts appended in order. */
	explicit UStringListValue (const char16* const* table = nullptr);
	UStringListValue (const UStringListValue& other);

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return UValue::addRef (); }
	uint32 release () override { return UValue::release (); }

	//--- Slot order
	virtual void appendString (const char16* text);
	virtual void insertSorted (const char16* text);
	void appendStrings (const char16* const* table) override;
	bool setStringAt (int32 index, const char16* text) override;
	/** At the front; the selected entry stays selected. */
	virtual void prependString (const char16* text);
	/** An index equal to the count appends; false (nothing added) outside. */
	virtual bool insertStringAt (int32 index, const char16* text);
	virtual void removeAll ();
	virtual bool removeAt (int32 index);
	int32 count () override { return (int32)strings.size (); }
	const char16* getStringAt (int32 index) override;
	void removeAllStrings () override { removeAll (); }
	bool removeStringAt (int32 index) override { return removeAt (index); }
	bool contains (const char16* text) override { return indexOf (text) >= 0; }
	void append (const char16* text) override { appendString (text); }

	/** The first equal entry (case-sensitive), or -1. */
	int32 indexOf (const char16* text) const;
	/** Selects the first equal entry with notification when that changes
	 * the selection. */
	void selectString (const char16* text);
	/** Appends every entry to the container (as CmString objects). */
	void copyStringsTo (CmContainer& container) const;

	/** The selected entry's text, or empty. */
	void toString (String& text) override;
	/** Selects the entry of that text (notifying the target); an unknown
	 * text changes nothing. */
	void fromString (const char16* text) override;

	/** Entry count and entries; loading appends to the entries held. */
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;
	/** "Value", "Min", "Max" and the list "Strings". */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

protected:
	std::vector<String> strings;

	void followCount ();
};

class URecentStringListValue : public UStringListValue
{
public:
	DECLARE_CMCLASS (URecentStringListValue, UStringListValue)

	explicit URecentStringListValue (int32 maxRecent = 5) : maxRecent (maxRecent) {}
	URecentStringListValue (const URecentStringListValue& other) = default;

	/** An equal entry moves to the front; the oldest goes when the list is
	 * full. */
	void appendString (const char16* text) override;
	/** Drops the oldest entries beyond n. */
	void setMaxRecent (int32 n);
	int32 getMaxRecent () const { return maxRecent; }

	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

protected:
	int32 maxRecent;
};

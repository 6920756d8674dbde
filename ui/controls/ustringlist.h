// Lists of text: UStringList is a matrix view that owns its rows as
// strings, keeps the selected row in an integer value an owner can watch
// (-1 when none), and draws, edits and copies its strings through its own
// definition UStringListDef. UStringListWithTranslation shows translated,
// sorted entries and keeps their keys. UListBox is a control that shows the
// steps of any value as rows and selects the value's step; the skin element
// "listbox" builds one. CmStringWithId is a string with an integer identity.
//
// An in-place edit writes the row that was edited (the editor's value
// carries the row as its tag), whatever the selection did meanwhile.
//
// Main thread only.
#pragma once

#include "objects/cmstring.h"
#include "ui/controls/ucontrol.h"
#include "ui/controls/umatrixview.h"
#include "ui/graphics/ufont.h"

#include <vector>

class CmContainer;
class UIntValue;
class UStringList;
class UListBox;

class CmStringWithId : public CmString
{
public:
	DECLARE_CMCLASS (CmStringWithId, CmString)

	CmStringWithId () = default;
	CmStringWithId (const char16* text, int32 id) : CmString (text), id (id) {}
	CmStringWithId (const CmStringWithId& other) = default;

	int32 getId () const { return id; }
	void setId (int32 value) { id = value; }

private:
	int32 id = 0;
};

class UStringListDef : public UMatrixDef
{
public:
	DECLARE_CMCLASS (UStringListDef, UMatrixDef)

	UStringListDef () = default;
	explicit UStringListDef (UStringList* list) : list (list) {}
	UStringListDef (const UStringListDef& other) = default;

	void drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row) override;
	/** Needs the edit flags (0x1: a double click); opens a text field over
	 * the cell with the row's text; true once the flags allow an edit. */
	bool editCell (const URect& cell, int32 column, int32 row, bool byKeyboard) override;
	bool getRowText (int32 row, String& text) override;
	void beginDraw () override;
	void nextRow () override;
	void endDraw () override;
	/** The editor's value changed: the edited row (its tag) takes the text. */
	void updateFrom (CmObject* sender, int32 message) override;

	UStringList* getList () const { return list; }
	void setList (UStringList* owner) { list = owner; }

private:
	UStringList* list = nullptr; ///< not counted
	int32 drawRow = -1;          ///< the row the draw walk stands on
};

class UStringList : public UMatrixView
{
public:
	DECLARE_CMCLASS (UStringList, UMatrixView)

	enum Flags : int32
	{
		kEditOnDoubleClick = 0x1,
		kEditOnClick = 0x2,
		kTranslate = 0x4,
		kCopyToClipboard = 0x8,
	};
	static constexpr int32 kCopyTag = 1234;

	/** The matrix style without definitionSelection and acceptDrops, with
	 * "title" when a title is given (the single column's title). */
	UStringList (const URect& size, uint64 style, int32 flags, const char16* title);
	UStringList ();
	UStringList (const UStringList& other);
	~UStringList () override;

	void addSorted (const char16* text);
	void addString (const char16* text);
	void insertAt (int32 index, const char16* text);
	/** Empty for an index out of range. */
	const String& getString (int32 index) const;
	void setString (int32 index, const char16* text);
	void removeAt (int32 index);
	/** Copies of the container's strings replace all. */
	void setStrings (const CmContainer& strings);
	virtual void removeAll ();
	int32 countStrings () const { return int32 (strings.size ()); }
	CmString* stringAt (int32 index) const;
	/** Widens (never narrows) to the widest string plus extra, at most the
	 * maximum width. */
	void fitWidth (int32 extra, int32 maximumWidth);

	/** The selected row, or -1. */
	int32 getValue () const;
	UIntValue* getValueObject () const { return value; }
	void setValueTarget (CmObject* target, int32 tag);
	/** Sets the value (announced); the matrix selection stays. */
	void setValue (int32 row);
	void setFont (const UFont& newFont) { font = newFont; }
	const UFont& getFont () const { return font; }
	void setBoldRow (int32 row) { boldRow = row; }
	int32 getBoldRow () const { return boldRow; }
	int32 getFlags () const { return flags; }
	bool translates () const { return (flags & kTranslate) != 0; }

	void select (int32 row) override;
	void deselect (int32 row) override;
	void deselectAll () override;
	int32 handleMessage (FMessage* message) override;

protected:
	std::vector<CmString*> strings; ///< one reference each, in row order
	UIntValue* value = nullptr;
	UFont font;
	int32 boldRow = -1;
	int32 flags = 0;

	void countChanged ();
	void widenFor (const CmString& text);
	void insertString (int32 index, CmString* string);
	void clearStrings ();
};

class UStringListWithTranslation : public UStringList
{
public:
	DECLARE_CMCLASS (UStringListWithTranslation, UStringList)

	UStringListWithTranslation (const URect& size, uint64 style, const char16* title);
	UStringListWithTranslation () = default;
	UStringListWithTranslation (const UStringListWithTranslation& other);
	~UStringListWithTranslation () override;

	/** Shown (translated when asked) in sorted order; the key is the
	 * untranslated text when translated, else the given key. */
	void addEntry (const char16* text, bool translate, const char16* key);
	/** The shown text, or the key of the entry shown at the index; null out
	 * of range. */
	const String* getEntry (int32 index, bool displayed) const;
	void removeAll () override;

private:
	std::vector<CmString*> keys; ///< in the order added, one reference each
};

class UListBoxDef : public UMatrixDef
{
public:
	DECLARE_CMCLASS (UListBoxDef, UMatrixDef)

	UListBoxDef () = default;
	explicit UListBoxDef (UListBox* box) : box (box) {}
	UListBoxDef (const UListBoxDef& other) = default;

	/** Column 0 only: the row's text, left, inset 3 on both sides. */
	void drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row) override;
	/** The value takes the step (announced). */
	void rowSelected (int32 row) override;
	/** The value's text of the step minimum + row; false when empty. */
	bool getRowText (int32 row, String& text) override;
	void setBox (UListBox* owner) { box = owner; }

private:
	UListBox* box = nullptr; ///< not counted
};

class UListBox : public UControl
{
public:
	DECLARE_CMCLASS (UListBox, UControl)

	UListBox ();
	/** A matrix view as large as the list box (following it on all sides)
	 * with the style (32 bits) and, with a title, a titled column. */
	UListBox (const URect& size, uint32 style, const char16* title, UValue* value);
	UListBox (const UListBox& other);
	~UListBox () override;

	UMatrixView* getMatrix () const { return matrix; }
	/** The row count from the value; with select the value's step. */
	void syncFromValue (bool select);
	void setUpdating (bool on) { updating = on; }
	int32 countSteps () const;

	void updateFrom (CmObject* sender, int32 message) override;

private:
	UMatrixView* matrix = nullptr; ///< the subview
	bool updating = false;

	void build (uint32 matrixStyle, const char16* title);
};

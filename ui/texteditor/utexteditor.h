// The text editor's model side: UTextEditorBuffer keeps a text (16-bit, or
// 8-bit bytes as they came) that editors and other windows share, with its
// cursor and a link to the one editor view that shows it (not counted: the
// view sets and clears it). UTextEditorValue binds a buffer to controls.
// CmTmpString looks a borrowed 16-bit text up in containers of CmStrings
// without copying it.
//
// The buffer is stored in both forms: binary (version 1: five zero words and
// the attribute set; version 0, the oldest: the 8-bit bytes, the cursor and
// two unused words) and attributes ("Cursor", "Text"; the legacy "Data"
// bytes and the first form's "Bytes" are read). While a view is linked the
// live text is in the view's native editor: storing reads it from there
// first, loading pushes the loaded text into it. Main thread only.
#pragma once

#include "core/fstring.h"
#include "objects/cmstring.h"
#include "values/uvalue.h"

#include <string>

class FStream;
class UTextEditorView;

class UTextEditorBuffer : public CmObject
{
public:
	DECLARE_CMCLASS (UTextEditorBuffer, CmObject)

	UTextEditorBuffer () = default;
	explicit UTextEditorBuffer (bool wide) : wide (wide) {}
	/** Text, width and cursor; a copy starts without a view link (the view
	 * shows the original, and clears only its own link when it goes). */
	UTextEditorBuffer (const UTextEditorBuffer& other);

	/** A 16-bit buffer: the text as UTF-16. */
	void setText (const char16* text);
	/** An 8-bit buffer: the bytes as they are (their own encoding). */
	void setBytes (const char8* bytes, int32 length);
	bool isWide () const { return wide; }
	const std::u16string& getText16 () const { return text16; }
	const std::string& getBytes () const { return bytes; }
	bool isEmpty () const { return wide ? text16.empty () : bytes.empty (); }
	/** 8-bit text to 16-bit through the code page (0 the system's, 65001
	 * UTF-8); true at once when wide. False, text unchanged, when the
	 * conversion fails. */
	bool toWideString (int32 codePage);
	/** The reverse; true at once when 8-bit. */
	bool toMultiByte (int32 codePage);
	/** Quiet appends in the buffer's own width (no change notice). */
	void appendText16 (const char16* text);
	void appendBytes (const char8* data, int32 length);
	/** Empties the text and sets the width. */
	void resetWidth (bool wide);
	/** The other buffer's text and width (the cursor stays). */
	void assign (const UTextEditorBuffer& other);
	/** An 8-bit text of 4 bytes or more that starts with the UTF-8 mark (which
	 * goes) or names encoding="utf-8" (any case) in its first 128 bytes is
	 * decoded as UTF-8. */
	void detectUtf8 ();
	/** The text in the requested width (16-bit as UTF-8 when 8-bit is asked
	 * for, 8-bit through the system code page when 16-bit is), without mark
	 * or terminator; nothing when the conversion fails. */
	bool writeTo (FStream& stream, bool wide) const;
	/** The first maxChars characters with line breaks and tabs as blanks,
	 * trimmed; false when nothing is left. */
	bool getPreview (String& out, int32 maxChars) const;
	/** At least one letter or digit. */
	bool hasText () const;
	/** Character index of the insertion point. */
	int32 getCursor () const { return cursor; }
	void setCursor (int32 index) { cursor = index; }

	/** The view that shows the buffer (not counted), or null. */
	UTextEditorView* getView () const { return view; }
	void setView (UTextEditorView* newView) { view = newView; }
	/** With a linked view: its current text (in the buffer's width) and
	 * cursor become the buffer's. */
	void takeTextFromView ();
	/** With a linked view: detectUtf8, then the text in its width goes to the
	 * view's native editor. */
	void showInView ();

	/** Version 1 writes five zero words, then the attribute set. */
	bool store (FArchive& archive) override;
	/** Version 1 and later: false when the attribute set cannot be read (the
	 * text is kept). Version 0: the 8-bit text (system code page, bounded by
	 * the bytes present), the cursor, two ignored words; the text becomes
	 * 16-bit. */
	bool load (FArchive& archive) override;

	/** "Cursor" and "Text" (16-bit, or 8-bit for an 8-bit buffer). Reading
	 * also takes legacy 8-bit "Data" bytes (system code page, made 16-bit) and
	 * the first form's "Bytes"; absent keys keep text and cursor. */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

private:
	bool wide = true;
	int32 cursor = 0;
	std::u16string text16;
	std::string bytes;
	UTextEditorView* view = nullptr;

	/** The text in its width to the linked view's native editor. */
	void pushToView ();
};

/** The outside face of a text editor value: appending text. */
class ITextEditorValue : public FUnknown
{
public:
	virtual void appendText (const char16* text, bool scrollToEnd) = 0;
	static constexpr FUID iid{0x39775E18, 0x4AF34ED7, 0xAF85ADDF, 0x4C4739A4};

protected:
	~ITextEditorValue () = default;
};

/** The value through which a buffer is bound to controls; holds a reference
 * to its buffer (a new wide one when none is given). Outside components
 * create it by kClassID (a value on a new buffer, its IValue2 face). */
class UTextEditorValue : public UValue, public ITextEditorValue
{
public:
	DECLARE_CMCLASS (UTextEditorValue, UValue)

	static constexpr FUID kClassID{0x32EFCFF0, 0xC2814E9D, 0x942EECED, 0x219C4688};

	explicit UTextEditorValue (UTextEditorBuffer* buffer = nullptr);
	/** Shares the buffer (a reference of its own). */
	UTextEditorValue (const UTextEditorValue& other);
	~UTextEditorValue () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return UValue::addRef (); }
	uint32 release () override { return UValue::release (); }

	UTextEditorBuffer* getBuffer () const { return buffer; }
	/** Takes a reference on the new buffer (null: nothing changes) before it
	 * lets the old one go. */
	void setBuffer (UTextEditorBuffer* newBuffer);
	/** The buffer's text in its width. */
	void getString (String& out) const;
	/** Replaces the text (the buffer becomes wide); the buffer's view loads
	 * it again; dependents and target are not told. */
	void setString (const char16* text);
	/** The text form of the value is the buffer's text. */
	void toString (String& text) override { getString (text); }
	void fromString (const char16* text) override { setString (text); }
	/** Appends: the 16-bit units to a wide buffer, their UTF-8 bytes to an
	 * 8-bit one; the buffer's view appends the same text (and with
	 * scrollToEnd puts its cursor at the end). */
	void appendText (const char16* text, bool scrollToEnd) override;

private:
	UTextEditorBuffer* buffer;
};

/** A CmString around a borrowed 16-bit text, for lookups in containers of
 * CmStrings without a copy: the caller keeps the text alive and unchanged
 * while the object exists, and nothing changes the object's text (its
 * width accessors would convert in place). Its end forgets the text. A
 * clone is a plain CmString that owns a copy. */
class CmTmpString : public CmString
{
public:
	DECLARE_ABSTRACT_CMCLASS (CmTmpString, CmString)

	/** count -1 measures the text up to its terminator. */
	CmTmpString (const char16* text, int32 count = -1);
	CmTmpString (const CmTmpString&) = delete;
	~CmTmpString () override;

	CmString* clone () const override { return new CmString (*this); }
	/** The hash of a CmString of the same text, over the counted units (the
	 * borrowed text need not end after them). */
	uint32 hash (uint32 size) const override;
};

// IPlatformTextEditorControl: the text operations of the native multi-line
// text editor behind a framework text editor view (the platform control the
// control factory makes for "UTextEditorView", which also answers
// IPlatformControl). Positions and lengths count 16-bit units. The editor
// keeps its own undo history; the framework reads the text when it needs it
// (no change notices). Main thread only.
#pragma once

#include "core/funknown.h"

class Buffer;
class UColor;
class UFont;

class IPlatformTextEditorControl : public FUnknown
{
public:
	virtual void setBackgroundColor (const UColor& color) = 0;
	/** Face, size, style and the font's colour as the text colour. */
	virtual void setFont (const UFont& font) = 0;
	virtual int32 getTextLength () = 0;
	/** Replaces the whole text (null: nothing), UTF-16 when wide, else
	 * 8-bit text of the system code page. */
	virtual void setText (const void* text, bool wide) = 0;
	virtual void appendText (const char16* text) = 0;
	/** Appends the whole text: wide as UTF-16 with its terminating zero,
	 * else as 8-bit text (code page 0) without a terminator. */
	virtual void getText (Buffer& buffer, bool wide) = 0;
	/** Selects start to end when 0 <= start <= end <= length. */
	virtual void setSelection (int32 start, int32 end) = 0;
	virtual bool getSelection (int32& start, int32& end) = 0;
	/** Appends the selected text as UTF-16 without a terminator. */
	virtual bool getSelectedText (Buffer& buffer) = 0;
	/** An empty selection at the position, scrolled into view. */
	virtual void scrollToPosition (int32 position) = 0;
	virtual int32 getCaretPosition () = 0;
	/** Selects the next match from start (bit 0 of flags: match case),
	 * wrapping once to the beginning; the selection stays without one. */
	virtual bool find (const char16* text, int32 flags, int32 start) = 0;
	/** "Undo", "Redo", "Cut", "Copy", "Paste" (performed by the editor's own
	 * keys), "Select All"; false for any other name. */
	virtual bool doEditCommand (const char8* name) = 0;

	static constexpr FUID iid{0x2B7C4E91, 0xA05F4D36, 0x8E19C7B2, 0x64D3A05E};

protected:
	~IPlatformTextEditorControl () = default;
};

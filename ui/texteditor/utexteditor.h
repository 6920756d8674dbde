// The text editor's buffer and its panel window: UTextEditorBuffer keeps a
// text (16-bit, or 8-bit bytes as they came) that editors and other windows
// share; UTextEditorPanel is a floating window on one buffer (counted) that
// answers "ModelCompare" for it.
//
// This is the narrow form the project notepad needs: the text, its width and
// a change notice; the panel shows no editing view yet. Main thread only.
#pragma once

#include "core/fstring.h"
#include "ui/views/uframe.h"

#include <string>

class UTextEditorBuffer : public CmObject
{
public:
	DECLARE_CMCLASS (UTextEditorBuffer, CmObject)

	UTextEditorBuffer () = default;
	UTextEditorBuffer (const UTextEditorBuffer& other) = default;

	/** A 16-bit buffer: the text as UTF-16. */
	void setText (const char16* text);
	/** An 8-bit buffer: the bytes as they are (their own encoding). */
	void setBytes (const char8* bytes, int32 length);
	bool isWide () const { return wide; }
	const std::u16string& getText16 () const { return text16; }
	const std::string& getBytes () const { return bytes; }
	bool isEmpty () const { return wide ? text16.empty () : bytes.empty (); }

	/** "Text" (16-bit) or "Bytes" (8-bit, as an 8-bit text). */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

private:
	bool wide = true;
	std::u16string text16;
	std::string bytes;
};

class UTextEditorPanel : public UPanel
{
public:
	DECLARE_ABSTRACT_CMCLASS (UTextEditorPanel, UPanel)

	/** On the buffer (a reference of its own). */
	UTextEditorPanel (const URect& size, const char16* title, UTextEditorBuffer* buffer, uint32 style);
	~UTextEditorPanel () override;

	UTextEditorBuffer* getBuffer () const { return buffer; }
	/** "ModelCompare": 1 when "Model" is the buffer, else 0. */
	int32 handleMessage (FMessage* message) override;

private:
	UTextEditorBuffer* buffer = nullptr;
};

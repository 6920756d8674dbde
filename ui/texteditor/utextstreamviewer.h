// Read-only views of large texts.
//
// UKeywordList is a set of words with a colour; lookups take a borrowed
// 16-bit text and make no copy. UTextStreamViewer shows the bytes of a
// stream as lines without loading it: setStream indexes the line starts
// once (CR, LF, CR LF and LF CR each end one line; CR CR and LF LF two),
// and drawing seeks to and reads only the lines in the update rectangle,
// cut into tokens (runs of letters, runs of other printable bytes; spaces
// and tabs advance the pen) and drawn in the keyword colour when the list
// holds them. UTextEditController is the controller of a text-file viewer
// window: "openFile" and "saveFile" values, the viewer for the skin's
// "editView" inside a scroll view, the window title from the file shown.
//
// Main thread only. The viewer never writes to its stream.
#pragma once

#include "core/fstring.h"
#include "objects/cmobject.h"
#include "ui/controllers/uvaluecontainer.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/ufont.h"
#include "ui/views/uview.h"

#include <functional>
#include <memory>
#include <vector>

class CmLinkedList;
class FFileType;
class FNPath;
class FStream;
class UScrollView;

class UKeywordList : public CmObject
{
public:
	DECLARE_CMCLASS (UKeywordList, CmObject)

	/** The words of a null-ended list (or none); colour 18 (blue). */
	explicit UKeywordList (const char8* const* words = nullptr);
	UKeywordList (const UKeywordList& other);
	~UKeywordList () override;

	void addWord (const char8* word);
	void addWords (const char8* const* words);
	/** Case-sensitive; length -1 measures up to the terminator. No copy. */
	bool contains (const char16* text, int32 length = -1) const;
	int32 countWords () const;
	const UColor& getColor () const { return color; }
	void setColor (const UColor& newColor) { color = newColor; }

private:
	struct Words;
	std::unique_ptr<Words> words;
	UColor color;
};

class UTextStreamViewer : public UView
{
public:
	DECLARE_CMCLASS (UTextStreamViewer, UView)

	static constexpr int32 kMinimumWidth = 2500;

	UTextStreamViewer ();
	/** Keeps the stream (counted); the index is built by setStream. */
	UTextStreamViewer (const URect& rect, FStream* stream);
	/** Shares the stream and keyword list, copies font, indent and index. */
	UTextStreamViewer (const UTextStreamViewer& other);
	~UTextStreamViewer () override;

	FStream* getStream () const { return stream; }
	/** Nothing for the current stream; else indexes the new one and, when
	 * shown, resizes, scrolls to the top left and redraws. */
	void setStream (FStream* newStream);
	const UFont& getFont () const { return font; }
	void setFont (const UFont& newFont);
	int32 getIndent () const { return indent; }
	void setIndent (int32 spaces);
	UKeywordList* getKeywordList () const { return keywords; }
	/** Counted; redraws. */
	void setKeywordList (UKeywordList* list);

	int32 countLines () const { return (int32)lineStarts.size (); }
	/** The byte offset of a line's start, -1 outside the index. */
	int64 getLineStart (int32 line) const;
	int32 getLineHeight () const;
	/** The enclosing scroll view scrolls to the line (negative: 0). */
	void scrollToLine (int32 line);
	/** The first line from firstLine on that holds the text (case-sensitive)
	 * is scrolled to the top; false when none does or without a stream. */
	bool findText (const char16* text, int32 firstLine);

	/** One token of a line: its 16-bit text and whether the keyword list
	 * holds it; x is the pen position in pixels. */
	using TokenSink = std::function<void (const char16* text, int32 length, bool keyword, int32 x)>;
	/** Reads the line from the stream and hands its tokens over, the pen
	 * advanced by the measure (null: the viewer's font). The pen's end. */
	int32 readLineTokens (int32 line, const TokenSink& sink, const std::function<int32 (const char16*)>* measure);

	/** Indexes the bytes: the offsets of the line starts, the first 0. */
	static void indexLines (FStream& source, std::vector<int64>& starts);

	void draw (const URect& area) override;
	bool onMouseDown (const UPoint& where) override { return true; }
	/** "UpdateSize" resizes when shown; handled. */
	int32 handleMessage (FMessage* message) override;
	bool attached (UView* parentView) override;

	/** Height (lines + 1) x line height, at least the parent's client;
	 * width at least 2500 and the parent's client. */
	void updateSize ();

private:
	FStream* stream = nullptr;
	UKeywordList* keywords = nullptr;
	UFont font;
	int32 indent = 1;
	std::vector<int64> lineStarts;
	std::vector<char8> lineBytes; ///< the line being read (reused)
	std::u16string tokenText;     ///< the token being converted (reused)

	UScrollView* findScrollView () const;
	bool isShownAttached () const;
	void applyFrame (const URect& frame);
	bool readLine (int32 line, std::vector<char8>& out);
};

class UTextEditController : public UValueContainer
{
public:
	DECLARE_ABSTRACT_CMCLASS (UTextEditController, UValueContainer)

	enum Tags : int32
	{
		kOpenFile = 0,
		kSaveFile = 1,
	};

	/** Keeps the stream (counted); offers the text file type. */
	explicit UTextEditController (FStream* stream = nullptr);
	~UTextEditController () override;

	FStream* getStream () const { return stream; }
	void setStream (FStream* newStream);
	void addFileType (const FFileType& type);
	UTextStreamViewer* getViewer () const { return viewer; }
	/** The window of this controller gets the text, else the stream's file
	 * name, else "Untitled". */
	void updateTitle (const char16* text = nullptr);
	/** Copies the whole stream into the file. False when the file cannot be
	 * made, written or closed cleanly (nothing is claimed then). */
	bool saveTo (const FNPath& path);
	/** Whether the last save failed (its error is also posted as a
	 * notification). */
	bool didLastSaveFail () const { return lastSaveFailed; }

	/** "editView": the viewer inside a new scroll view (style 0x93) of the
	 * element's rectangle (the caller's reference); none for other names. */
	CmObject* createView (CmObject* element, CmObject* description) override;
	/** The same for a name and a rectangle. */
	UView* createEditView (const char8* name, const URect& rect);
	/** "openFile" and "saveFile" pressed. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** "Before Open" updates the title; handled. */
	int32 handleMessage (FMessage* message) override;

private:
	FStream* stream = nullptr;
	UTextStreamViewer* viewer = nullptr; ///< the window owns it
	CmLinkedList* fileTypes;
	bool lastSaveFailed = false;

	void openFile ();
	void saveFile ();
};

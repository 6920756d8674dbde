/*
 * Shows a stream of bytes as lines of text with coloured keywords, and lets a controller open and
 * save that stream through file dialogs. The text is not kept in memory: setStream scans the
 * stream once for the offset of each line start, and drawing and searching seek back to the lines
 * they need. Drawing splits a line into tokens, looks them up in the keyword list and widens the
 * view when a line turns out longer than the frame. Controller and viewer each hold their own
 * reference to the one stream and share its read position, so every reader has to seek first.
 */
#include "ui/texteditor/utextstreamviewer.h"

#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/nativetext.h"
#include "objects/cmlinkedlist.h"
#include "objects/cmstring.h"
#include "storage/ffilestream.h"
#include "storage/ffiletype.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/fstream.h"
#include "storage/ibstream.h"
#include "ui/app/ucontroller.h"
#include "ui/controls/ufileselector.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uskinelement.h"
#include "values/uvalue.h"
#include "values/valueflags.h"
#include "ui/views/uscrollview.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>

DEFINE_FCLASS (UKeywordList, &CmObject::metaClass, 1);
DEFINE_FCLASS (UTextStreamViewer, &UView::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (UTextEditController, &UValueContainer::metaClass, 1);

//--- UKeywordList -------------------------------------------------------------

namespace
{

// Lookups by a borrowed view of the text: no copy of the word is made.
struct KeywordHash
{
	using is_transparent = void;
	size_t operator() (std::u16string_view text) const { return std::hash<std::u16string_view> () (text); }
};

} // namespace

struct UKeywordList::Words
{
	// Both the hash and std::equal_to<> must be transparent for find to accept a string view. The
	// 20 is the initial bucket count, not a limit.
	std::unordered_set<std::u16string, KeywordHash, std::equal_to<>> set {20};
};

UKeywordList::UKeywordList (const char8* const* list) : words (new Words), color (0, 0, 65534, 65534)
{
	addWords (list);
}

// Copies the word set itself, so words added to one list later do not appear in the other.
UKeywordList::UKeywordList (const UKeywordList& other)
: CmObject (other), words (new Words (*other.words)), color (other.color)
{
}

UKeywordList::~UKeywordList () = default;

// Stored as 16-bit text, the form in which contains gets its words; a duplicate is absorbed by the
// set.
void UKeywordList::addWord (const char8* word)
{
	if (!word)
		return;
	String text (word);
	text.toWideString ();
	words->set.insert (std::u16string (text.text16 ()));
}

void UKeywordList::addWords (const char8* const* list)
{
	// The array ends at its first null pointer; a null array adds nothing.
	for (; list && *list; list++)
		addWord (*list);
}

bool UKeywordList::contains (const char16* text, int32 length) const
{
	if (!text)
		return false;
	// A negative length means the text is zero-terminated. The match is exact, including case.
	const size_t count = length < 0 ? std::char_traits<char16>::length (text) : (size_t)length;
	return words->set.find (std::u16string_view (text, count)) != words->set.end ();
}

int32 UKeywordList::countWords () const
{
	return (int32)words->set.size ();
}

//--- UTextStreamViewer --------------------------------------------------------

namespace
{

constexpr int32 kStreamViewerReadBlock = 10240;

// Whether any of the eight bytes is a CR or an LF (a zero byte of the
// word XORed with the pattern marks a match).
bool streamViewerHasBreak (const char8* bytes)
{
	uint64 word;
	// Copied because the address may not be aligned for a 64-bit read. The byte order does not
	// matter, as only the presence of a match is asked.
	std::memcpy (&word, bytes, 8);
	constexpr uint64 kOnes = 0x0101010101010101ull;
	constexpr uint64 kHighs = 0x8080808080808080ull;
	const uint64 cr = word ^ (kOnes * 0x0D);
	const uint64 lf = word ^ (kOnes * 0x0A);
	// A byte that matched is now 0: 0 - 1 gives FF, and with the inverted byte FF the high bit
	// stays set. An 'A' gives 41 ^ 0D = 4C, then 4B & B3 = 03, without the high bit. A borrow can
	// disturb only bytes above a real match, so the yes or no stays right.
	return (((cr - kOnes) & ~cr) | ((lf - kOnes) & ~lf)) & kHighs;
}

// One byte of a line as the token rules see it.
bool streamViewerIsTokenByte (unsigned char c)
{
	// The parameter is unsigned because the ctype functions are undefined for negative values
	// other than EOF. The answer depends on the C locale.
	return std::isprint (c) || std::isalpha (c);
}

} // namespace

UTextStreamViewer::UTextStreamViewer () : UTextStreamViewer (URect (0, 0, 100, 100), nullptr) {}

UTextStreamViewer::UTextStreamViewer (const URect& rect, FStream* theStream)
: UView (rect), stream (theStream), font (3, 14)
{
	if (stream)
		stream->addRef ();
	lineStarts.push_back (0);
	setWantsFocus (true);
}

// The copy shares stream and keyword list through references of its own and takes over the line
// table, so no new scan is needed.
UTextStreamViewer::UTextStreamViewer (const UTextStreamViewer& other)
: UView (other), stream (other.stream), keywords (other.keywords), font (other.font), indent (other.indent),
  lineStarts (other.lineStarts)
{
	if (stream)
		stream->addRef ();
	if (keywords)
		keywords->addRef ();
}

UTextStreamViewer::~UTextStreamViewer ()
{
	if (stream)
		stream->release ();
	if (keywords)
		keywords->release ();
}

// CR, LF, CR LF and LF CR each count as one line break. A start is recorded only when the byte
// after the break arrives, so a break at the very end adds no line: "a\r\nb" gives 0 and 3,
// "a\n\nb" gives 0, 2 and 3, "a\n" only 0.
void UTextStreamViewer::indexLines (FStream& source, std::vector<int64>& starts)
{
	starts.clear ();
	starts.push_back (0);
	source.seek (0, IBStream::kSeekSet, nullptr);
	enum State
	{
		kInLine,
		kAfterCR,
		kAfterLF,
		kAfterPair
	};
	// State and offset live outside the read loop, so a CR LF split between two blocks is still
	// one break.
	State state = kInLine;
	char8 block[kStreamViewerReadBlock];
	int64 offset = 0;
	for (;;)
	{
		int32 got = 0;
		if (source.read (block, kStreamViewerReadBlock, &got) != kResultOk || got <= 0)
			break;
		for (int32 i = 0; i < got; i++, offset++)
		{
			if (state == kInLine)
			{
				// Most bytes are neither CR nor LF: skip them eight at a time.
				const int32 from = i;
				while (i + 8 <= got && !streamViewerHasBreak (block + i))
					i += 8;
				while (i < got && block[i] != '\r' && block[i] != '\n')
					i++;
				// Accounts for the skipped bytes. When the block is used up, the break below also
				// skips the loop's own offset++, which would count one byte too many.
				offset += i - from;
				if (i >= got)
					break;
			}
			const char8 c = block[i];
			switch (state)
			{
			case kInLine:
				if (c == '\r')
					state = kAfterCR;
				else if (c == '\n')
					state = kAfterLF;
				break;
			case kAfterCR:
			case kAfterLF:
			{
				const char8 same = state == kAfterCR ? '\r' : '\n';
				const char8 other = state == kAfterCR ? '\n' : '\r';
				// The opposite character completes a pair. The same character again is a break of
				// its own and leaves an empty line between the two.
				if (c == other)
					state = kAfterPair;
				else
				{
					starts.push_back (offset); // an empty line ends or a new one starts here
					if (c != same)
						state = kInLine;
				}
				break;
			}
			case kAfterPair:
				// A finished pair takes no further byte, so in "\r\n\r\n" the second CR, at offset
				// 2, starts an empty line.
				starts.push_back (offset);
				state = c == '\r' ? kAfterCR : c == '\n' ? kAfterLF : kInLine;
				break;
			}
		}
		if (got < kStreamViewerReadBlock)
			break;
	}
}

void UTextStreamViewer::setStream (FStream* newStream)
{
	if (newStream == stream)
		return;
	if (newStream)
		newStream->addRef ();
	if (stream)
		stream->release ();
	stream = newStream;
	if (stream)
		indexLines (*stream, lineStarts);
	else
		lineStarts.assign (1, 0);
	if (isShownAttached ())
	{
		updateSize ();
		if (UScrollView* scroller = findScrollView ())
		{
			// The old position belonged to the previous text; the size is updated first so the
			// scroller works with the new height.
			scroller->setHorizontalPosition (0);
			scroller->setVerticalPosition (0);
		}
		invalidate ();
	}
}

void UTextStreamViewer::setFont (const UFont& newFont)
{
	font = newFont;
	if (isShownAttached ())
	{
		// The line height follows the font size, so the total height changes too; an indent or
		// keyword change needs only a repaint.
		updateSize ();
		invalidate ();
	}
}

void UTextStreamViewer::setIndent (int32 spaces)
{
	indent = spaces;
	if (isShownAttached ())
		invalidate ();
}

void UTextStreamViewer::setKeywordList (UKeywordList* list)
{
	// The new list is referenced before the old one is released, so setting the same list again
	// cannot destroy it in between.
	if (list)
		list->addRef ();
	if (keywords)
		keywords->release ();
	keywords = list;
	if (isShownAttached ())
		invalidate ();
}

int64 UTextStreamViewer::getLineStart (int32 line) const
{
	return line >= 0 && line < countLines () ? lineStarts[line] : -1;
}

int32 UTextStreamViewer::getLineHeight () const
{
	// At least 1, because draw divides by it.
	return std::max (1, font.getSize ());
}

bool UTextStreamViewer::isShownAttached () const
{
	return isAttached () && isVisible ();
}

UScrollView* UTextStreamViewer::findScrollView () const
{
	UView* up = getParent ();
	// Only the three nearest ancestors are tried; a scroll view further out is not used.
	for (int32 level = 0; up && level < 3; level++, up = up->getParent ())
		if (auto* scroller = FCast<UScrollView> (up))
			return scroller;
	return nullptr;
}

void UTextStreamViewer::scrollToLine (int32 line)
{
	if (UScrollView* scroller = findScrollView ())
	{
		// Positions count in the scroll view's steps.
		const int64 pixels = (int64)std::max (0, line) * getLineHeight ();
		scroller->setHorizontalPosition (0);
		scroller->setVerticalPosition ((int32)std::min<int64> (pixels / std::max (1, scroller->getVerticalStep ()),
		                                                        INT32_MAX));
	}
}

// Returns false only when there is no stream or no such line. An empty line gives true with no
// bytes, and a failed read gives true with the bytes read so far.
bool UTextStreamViewer::readLine (int32 line, std::vector<char8>& out)
{
	out.clear ();
	const int64 start = getLineStart (line);
	if (!stream || start < 0)
		return false;
	stream->seek (start, IBStream::kSeekSet, nullptr);
	// The line's bytes run to the next start (less its break); the last line
	// runs to the end of the stream.
	const int64 next = line + 1 < countLines () ? lineStarts[line + 1] : -1;
	char8 block[1024];
	for (;;)
	{
		int32 want = (int32)sizeof (block);
		if (next >= 0)
			want = (int32)std::min<int64> (want, next - start - (int64)out.size ());
		if (want <= 0)
			break;
		int32 got = 0;
		if (stream->read (block, want, &got) != kResultOk || got <= 0)
			break;
		for (int32 i = 0; i < got; i++)
		{
			if (block[i] == '\r' || block[i] == '\n')
				return true;
			out.push_back (block[i]);
		}
	}
	return true;
}

// Passes the line's tokens to the sink with their left edges and returns the x where the line
// ends. A token is a run of letters or a run of other printable characters: "int x1 = 5;" gives
// int, x, 1, = and "5;". Keywords are therefore compared with runs of letters or of non-letters,
// never with a mixture.
int32 UTextStreamViewer::readLineTokens (int32 line, const TokenSink& sink,
                                         const std::function<int32 (const char16*)>* measure)
{
	auto widthOf = [&] (const char16* text) { return measure ? (*measure) (text) : font.getStringWidth (text); };
	const int32 space = widthOf (u" ");
	int32 x = indent * space;
	// lineBytes is shared with findText and read during the loop below, so a sink must not start
	// another line read on this viewer.
	if (!readLine (line, lineBytes))
		return x;
	std::string token;
	bool tokenAlpha = false;
	auto endToken = [&] () {
		if (token.empty ())
			return;
		String text (token.c_str ());
		text.toWideString (0);
		// Points into a local string, so the sink may use the text only during the call.
		const char16* wide = text.text16 ();
		const bool keyword = keywords && keywords->contains (wide);
		sink (wide, text.length (), keyword, x);
		// Advanced after the sink call, which needs the left edge of the token.
		x += widthOf (wide);
		token.clear ();
	};
	for (char8 byte : lineBytes)
	{
		const auto c = (unsigned char)byte;
		if (c == ' ')
		{
			endToken ();
			x += space;
		}
		else if (c == '\t')
		{
			endToken ();
			// A tab has a fixed width of four spaces wherever it stands; there are no tab stops.
			x += 4 * space;
		}
		else if (!streamViewerIsTokenByte (c))
			endToken ();
		else
		{
			const bool alpha = std::isalpha (c) != 0;
			if (!token.empty () && alpha != tokenAlpha)
				endToken ();
			tokenAlpha = alpha;
			token.push_back ((char)c);
		}
	}
	// The last token of a line has no separator behind it to end it.
	endToken ();
	return x;
}

bool UTextStreamViewer::findText (const char16* text, int32 firstLine)
{
	if (!stream || !text || !*text)
		return false;
	String wanted (text);
	// The stream is searched as bytes, so the text is converted to that form first. The comparison
	// respects case, and since lines are searched one by one, a match across a line break is not
	// found.
	wanted.toMultiByte (0);
	const std::string_view needle (wanted.text8 ());
	for (int32 line = std::max (0, firstLine); line < countLines (); line++)
	{
		if (!readLine (line, lineBytes))
			continue;
		if (std::string_view (lineBytes.data (), lineBytes.size ()).find (needle) != std::string_view::npos)
		{
			scrollToLine (line);
			return true;
		}
	}
	return false;
}

void UTextStreamViewer::applyFrame (const URect& frame)
{
	if (frame == getFrame ())
		return;
	setFrame (frame, true);
}

void UTextStreamViewer::updateSize ()
{
	const int32 h = getLineHeight ();
	// One spare line is added below the last: 10 lines at height 14 give 154. The product is
	// 64-bit and capped at 2^30.
	int32 height = (int32)std::min<int64> ((int64)(countLines () + 1) * h, 1 << 30);
	int32 minWidth = kMinimumWidth;
	if (UView* up = getParent ())
	{
		height = std::max (height, up->getHeight ());
		minWidth = std::max (minWidth, up->getWidth ());
	}
	URect frame (getFrame ());
	frame.bottom = frame.top + height;
	// The width only grows here, so the extra width found while drawing is not lost on the next
	// update.
	if (frame.getWidth () < minWidth)
		frame.right = frame.left + minWidth;
	applyFrame (frame);
}

void UTextStreamViewer::draw (const URect& area)
{
	UDrawPort port (this);
	if (UScheme* scheme = getScheme ())
	{
		port.setBrush (scheme->getBrush (scheme->findColorIndex ("workarea")));
		port.drawRect (area);
	}
	if (!stream)
		return;
	UFont keywordFont (font);
	if (keywords)
		keywordFont.setColor (keywords->getColor ());
	port.setFont (font);
	const int32 h = getLineHeight ();
	int32 widest = 0;
	int32 y = (std::max (area.top / h - 1, 0) + 1) * h;
	for (int32 line = std::max (area.top / h - 1, 0); line < countLines (); line++)
	{
		const int32 end = readLineTokens (line,
		                                  [&] (const char16* text, int32, bool keyword, int32 x) {
			                                  port.setFont (keyword ? keywordFont : font);
			                                  port.drawStringAt (text, UPoint (x, y));
		                                  },
		                                  nullptr);
		widest = std::max (widest, end);
		y += h;
		// y - h is where the line just drawn stands; the loop ends once that is more than two
		// lines below the area.
		if (y - h > area.bottom + 2 * h)
			break;
	}
	// Only drawn lines are measured, so the view widens as longer ones come into sight and the
	// whole stream never has to be measured.
	if (widest > getWidth ())
	{
		URect frame (getFrame ());
		frame.right = frame.left + widest;
		applyFrame (frame);
	}
}

int32 UTextStreamViewer::handleMessage (FMessage* message)
{
	if (message && message->hasId ("UpdateSize"))
	{
		if (isShownAttached ())
			updateSize ();
		return 1;
	}
	return UView::handleMessage (message);
}

bool UTextStreamViewer::attached (UView* parentView)
{
	// Changes of stream or font size the view only while it is attached and visible; whatever was
	// set before is caught up here.
	updateSize ();
	return UView::attached (parentView);
}

//--- UTextEditController ------------------------------------------------------

UTextEditController::UTextEditController (FStream* theStream) : stream (theStream), fileTypes (new CmLinkedList)
{
	if (stream)
		stream->addRef ();
	fileTypes->ownership = CmContainer::kOwns;
	fileTypes->add (new FFileType (u"Text File", u"TEXT", u"txt", nullptr, u"text/plain"));
	addBoolValue (this, kOpenFile, "openFile");
	addBoolValue (this, kSaveFile, "saveFile");
}

UTextEditController::~UTextEditController ()
{
	// Controls may keep these values longer than the controller lives; without a target they no
	// longer report to a destroyed object.
	for (int32 tag : {kOpenFile, kSaveFile})
		if (UValue* value = findValueByTag (tag))
			value->setTarget (nullptr, tag, false);
	if (stream)
		stream->release ();
	fileTypes->release ();
}

void UTextEditController::setStream (FStream* newStream)
{
	if (newStream)
		newStream->addRef ();
	if (stream)
		stream->release ();
	stream = newStream;
	// The viewer takes its own reference and indexes the lines anew.
	if (viewer)
		viewer->setStream (stream);
	updateTitle ();
}

void UTextEditController::addFileType (const FFileType& type)
{
	// The list owns its entries, so it gets a clone and the caller keeps the original.
	fileTypes->add (type.clone ());
}

void UTextEditController::updateTitle (const char16* text)
{
	UDesktop* desktop = UDesktop::instance ();
	UWindow* window = desktop ? desktop->findWindowByController (static_cast<IController*> (this)) : nullptr;
	if (!window)
		return;
	if (text)
	{
		window->setTitle (text);
		return;
	}
	// Only a file stream has a path to take the name from; another stream is shown as "Untitled".
	auto* file = FCast<FFileStream> (stream);
	if (file && file->getPath ())
		window->setTitle (String (file->getPath ()->getName ()).text16 ());
	else
		window->setTitle (String (getTranslatedLiteral ("Untitled")).text16 ());
}

UView* UTextEditController::createEditView (const char8* name, const URect& rect)
{
	if (!name || std::strcmp (name, "editView") != 0)
		return nullptr;
	auto* scroller = new UScrollView (rect, 0x93, nullptr, 0);
	viewer = new UTextStreamViewer (URect (0, 0, rect.getWidth (), rect.getHeight ()), nullptr);
	// Set after construction, because setStream is what builds the line table; the constructor
	// only stores the stream.
	viewer->setStream (stream);
	scroller->setClientView (viewer);
	return scroller;
}

CmObject* UTextEditController::createView (CmObject* element, CmObject* description)
{
	auto* name = FCast<CmString> (static_cast<FObject*> (element));
	if (!name)
		return nullptr;
	URect rect (0, 0, 400, 300);
	if (auto* node = dynamic_cast<FViewNode*> (USkinElement::nodeOf (element)))
	{
		int32 r[4] = {};
		node->getRect (r);
		rect = URect (r[0], r[1], r[2], r[3]);
	}
	return createEditView (name->text8 (), rect);
}

bool UTextEditController::saveTo (const FNPath& path)
{
	if (!stream)
		return false;
	FNFileSystem& fileSystem = FNFileSystem::instance ();
	FStream* file = fileSystem.createStream (path, kStreamWrite, nullptr);
	if (!file)
		return false;
	// Drawing and searching leave the position anywhere, and the copy must begin at the first
	// byte.
	stream->seek (0, IBStream::kSeekSet, nullptr);
	bool written = stream->copyAll (file);
	// closeStream stands first so that the file is closed even when the copy failed; success needs
	// both.
	written = fileSystem.closeStream (file) && written;
	return written;
}

void UTextEditController::saveFile ()
{
	if (!stream)
		return;
	String title (getTranslatedLiteral ("Save File"));
	IPtr<UFileSelector> selector =
	    adoptPtr (new UFileSelector (UFileSelector::kSaveFile, title.text16 (), fileTypes, 0, nullptr));
	if (selector->run () <= 0)
		return;
	FNPath* path = selector->getResultPath (0);
	if (!path)
		return;
	lastSaveFailed = !saveTo (*path);
	if (lastSaveFailed)
	{
		// The file was not written: say so, and keep the title on what is shown.
		String message (getTranslatedLiteral ("The file could not be saved."));
		UController::postNotification (message.text16 ());
		return;
	}
	// Only the title takes the new name; the viewer goes on showing the stream it had.
	updateTitle (String (path->getName ()).text16 ());
}

void UTextEditController::openFile ()
{
	String title (getTranslatedLiteral ("Open File"));
	IPtr<UFileSelector> selector =
	    adoptPtr (new UFileSelector (UFileSelector::kOpenFile, title.text16 (), fileTypes, 0, nullptr));
	if (selector->run () <= 0)
		return;
	FNPath* path = selector->getResultPath (0);
	FStream* opened = path ? FNFileSystem::instance ().openStream (*path, kStreamRead, nullptr) : nullptr;
	// A file that cannot be opened leaves the current stream and title as they are.
	if (!opened)
		return;
	setStream (opened);
	opened->release (); // setStream keeps its own reference
}

void UTextEditController::updateFrom (CmObject* sender, int32 message)
{
	auto* value = FCast<UValue> (sender);
	// Values below 1 are ignored, so a button going back to 0 opens no second dialog.
	if (!value || message != UValueFlags::kValueChanged || value->getValue () < 1)
		return;
	if (value->getTag () == kSaveFile)
		saveFile ();
	else if (value->getTag () == kOpenFile)
		openFile ();
}

int32 UTextEditController::handleMessage (FMessage* message)
{
	if (message && message->hasId ("Before Open"))
	{
		// A stream set before the window existed could not set a title, so this is done just
		// before the window opens.
		updateTitle ();
		return 1;
	}
	return UValueContainer::handleMessage (message);
}

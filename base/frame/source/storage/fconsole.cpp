/*
 * Writes text to a console and draws progress on it. 8-bit text is widened and posted as a
 * message, which handleMessage later turns into a 16-bit write; formatted text goes straight to
 * that same virtual write. The standard console encodes it and flushes at once. The progress hook
 * remembers where the cursor was when it was made and redraws there on each change, relying on
 * beginLine and setCursorPosition to stay on one line.
 */
#include "storage/fconsole.h"

#include "core/queryface.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "objects/cmstring.h"

#include <cmath>
#include <cstring>
#include <unistd.h>
#include <vector>

DEFINE_ABSTRACT_FCLASS (FConsole, &CmObject::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (FStdConsole, &FConsole::metaClass, 0);

FConsole::~FConsole ()
{
	// A waiting message would otherwise be delivered to a destroyed console. The cast gives the
	// same target pointer that writeText8 posts to.
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->removeMessages (static_cast<FObject*> (this));
}

tresult FConsole::queryInterface (const TUID _iid, void** obj)
{
	if (answerFace<IConsole> (this, _iid, obj))
		return kResultOk;
	return CmObject::queryInterface (_iid, obj);
}

tresult FConsole::write (const char8* text)
{
	writeText8 (text);
	return kResultOk;
}

int32 FConsole::handleMessage (FMessage* message)
{
	if (!message->hasId (kDeferWrite))
		return 0;
	auto* text = static_cast<CmString*> (message->getCmObject ("CmString", CmString::kFClassName));
	if (!text)
		return -1;
	// The 16-bit argument selects the direct write; the 8-bit overload would post the text again.
	write (text->text16 ());
	return 1;
}

void FConsole::newLine ()
{
	write (u"\n");
}

void FConsole::readLine (String& line)
{
	line.assign (u"");
	for (char16 c = readChar (); c != 0 && c != 13; c = readChar ())
		line.append (&c, 1);
}

int32 FConsole::swapColors ()
{
	int32 previous = textColor;
	textColor = backgroundColor;
	backgroundColor = previous;
	return previous;
}

int32 FConsole::writeText8 (const char8* text)
{
	if (!text || !text[0])
		return 0;
	auto* wide = new CmString (text);
	wide->toWideString ();
	// Without a messenger the text is written on the calling thread and the string released here.
	FMessenger* messenger = FMessenger::instance ();
	if (!messenger)
	{
		write (wide->text16 ());
		wide->release ();
		return 0;
	}
	auto* message = new FMessage (kDeferWrite);
	message->setObject ("CmString", wide, true);
	messenger->post (static_cast<FObject*> (this), message);
	return 0;
}

int32 FConsole::printf (const char16* format, ...)
{
	va_list arguments;
	va_start (arguments, format);
	int32 written = vprintf (format, arguments);
	va_end (arguments);
	return written;
}

int32 FConsole::vprintf (const char16* format, va_list arguments)
{
	String text;
	text.vformatWide (format, arguments);
	return write (text.text16 ());
}

//------------------------------------------------------------------------------------------------

FStdConsole::FStdConsole () : FStdConsole (stdout, stdin) {}

FStdConsole::FStdConsole (FILE* out, FILE* in) : output (out), input (in)
{
	// Null is tested first because fileno needs a valid stream.
	terminal = output && ::isatty (::fileno (output)) == 1;
}

int32 FStdConsole::write (const char16* text)
{
	if (!text || !text[0] || !output)
		return 0;
	String bytes (text);
	if (!bytes.toMultiByte (65001) && !bytes.toMultiByte (0))
		return 0;
	// Counts bytes, not characters: one bar block takes three in UTF-8.
	int32 n = bytes.length ();
	std::fwrite (bytes.text8 (), 1, (size_t)n, output);
	// Progress text often has no line break, so it could otherwise sit in the buffer unseen.
	std::fflush (output);
	return n;
}

char16 FStdConsole::readChar ()
{
	if (!input)
		return 0;
	char c = 0;
	if (std::fscanf (input, "%c", &c) != 1)
		return 0;
	// Going through uint8 prevents sign extension: 0xE9 becomes 0x00E9, not 0xFFE9.
	return (char16)(uint8)c;
}

void FStdConsole::getSize (Point& size)
{
	size = output ? Point (80, 25) : Point (0, 0);
}

void FStdConsole::beginLine (int32 line)
{
	// "\r" and erase-line keep a redraw on one terminal line.
	write (terminal ? u"\r\x1B[2K" : u"\n");
	cursor = Point (0, line);
}

void FStdConsole::setCursorPosition (const Point& position)
{
	if (!terminal || position.x < 0)
		return;
	String move;
	// Terminal columns count from 1, so column 36 is sent as 37.
	move.formatWide (u"\x1B[%dG", position.x + 1);
	write (move.text16 ());
	cursor.x = position.x;
}

int32 FStdConsole::vprintf (const char16* format, va_list arguments)
{
	if (!output)
		return 0;
	return FConsole::vprintf (format, arguments);
}

//------------------------------------------------------------------------------------------------

FConsoleHook::FConsoleHook (FConsole* hookConsole, int32 hookStyle, const char16* hookLabel)
    : console (hookConsole), style (hookStyle), label (hookLabel ? hookLabel : u"")
{
	if (console)
		console->getCursorPosition (start);
}

double FConsoleHook::getPosition () const
{
	if (maximum <= minimum)
		return 0.0;
	double position = double (value - minimum) / double (maximum - minimum);
	return position < 0 ? 0 : (position > 1 ? 1 : position);
}

void FConsoleHook::begin ()
{
	// Tested before the base counts up, and in end after it counts down, so only the outermost
	// pair draws.
	if (nesting == 0)
		redraw ();
	UProgressHook::begin ();
}

void FConsoleHook::end ()
{
	UProgressHook::end ();
	if (nesting == 0)
	{
		// The base's setValue avoids an extra redraw that would still show the old text.
		UProgressHook::setValue (maximum);
		text.assign (u"");
		redraw ();
	}
}

void FConsoleHook::setText (const char16* newText)
{
	text.assign (newText ? newText : u"");
	redraw ();
}

void FConsoleHook::setValue (int32 newValue)
{
	UProgressHook::setValue (newValue);
	redraw ();
}

void FConsoleHook::advance (int32 step)
{
	UProgressHook::setValue (getValue () + step);
	redraw ();
}

void FConsoleHook::redraw ()
{
	if (!console)
		return;
	double f = getPosition ();
	if (style == kSpinner)
	{
		static const char16 turns[] = u"|/-\\|/-\\";
		// Wraps after eight turns; the ninth draw shows the first character again.
		char16 c[2] = {turns[spinner % 8], 0};
		spinner++;
		console->setCursorPosition (start);
		console->write (c);
	}
	else if (style == kTextLine)
	{
		console->beginLine (start.y);
		console->printf (u"(%.2f %%) %s %s...", f * 100, label.text16 (), text.text16 ());
	}
	else
	{
		console->beginLine (start.y);
		Point size (0, 0);
		console->getSize (size);
		// With 80 columns and f = 0.25, 20 blocks are drawn.
		int32 filled = (int32)std::lround (size.x * f);
		if (filled > 0)
		{
			std::vector<char16> bar ((size_t)filled + 1, kBarChar);
			bar[(size_t)filled] = 0;
			console->write (bar.data ());
		}
		// Roughly centres the percentage: 80 columns give column 36. From 37 filled blocks on, its
		// start lies on the bar and the colours are swapped around the print, then restored.
		int32 column = size.x / 2 - 4;
		console->setCursorPosition (Point (column, start.y));
		bool inside = column < filled;
		if (inside)
			console->swapColors ();
		console->printf (u"%.2f %%", f * 100);
		if (inside)
			console->swapColors ();
	}
}

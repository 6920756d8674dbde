// Text consoles: FConsole (the base every console derives from, reachable
// from any code through IConsole), FStdConsole (standard output and input) and
// FConsoleHook (progress drawn on a console as a bar, a text line or a
// spinning character).
#pragma once

#include "core/fstring.h"
#include "core/rect.h"
#include "objects/cmobject.h"
#include "storage/uprogresshook.h"

#include <cstdarg>
#include <cstdio>

/** Writing to a console from code that knows only interfaces. */
class IConsole : public FUnknown
{
public:
	/** Writes the 8-bit text on the main loop (the console's deferred
	 * write); answers 0. */
	virtual tresult write (const char8* text) = 0;

	static constexpr FUID iid{0xD2AA03D2, 0x38EA4B55, 0x92271884, 0x71F765D7};

protected:
	~IConsole () = default;
};

/** The base of consoles. Positions and sizes are Points: x the column, y the
 * line. Text written through writeText8 reaches the console on the main loop
 * (a posted "DeferWrite" message), so any thread may use it; everything else
 * runs on the main thread. */
class FConsole : public CmObject, public IConsole
{
public:
	DECLARE_ABSTRACT_CMCLASS (FConsole, CmObject)

	FConsole () = default;
	FConsole (const FConsole&) = delete;
	FConsole& operator= (const FConsole&) = delete;
	/** Withdraws the writes still waiting in the messenger. */
	~FConsole () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }
	/** writeText8; 0. */
	tresult write (const char8* text) override;

	/** "DeferWrite": writes the text of its "CmString" attribute (1), or -1
	 * without one; 0 for every other message. */
	int32 handleMessage (FMessage* message) override;

	/** Writes the text; answers the number written. */
	virtual int32 write (const char16* text) = 0;
	virtual void newLine ();
	/** One character of input; 0 when nothing could be read. */
	virtual char16 readChar () = 0;
	/** Empties the line, then appends characters until readChar answers 0 or
	 * a carriage return (not appended). */
	virtual void readLine (String& line);
	virtual int32 hasInput () { return 0; }
	/** Columns and lines; left as given in the base. */
	virtual void getSize (Point& size) {}
	virtual void clear () {}
	/** Starts drawing on the line again (progress redraws). */
	virtual void beginLine (int32 line) {}
	virtual void setTextColor (int32 color) { textColor = color; }
	virtual void setBackgroundColor (int32 color) { backgroundColor = color; }
	/** Exchanges text and background colour; answers the previous text colour. */
	virtual int32 swapColors ();
	/** Left as given in the base. */
	virtual void getCursorPosition (Point& position) {}
	virtual void setCursorPosition (const Point& position) {}
	virtual bool isOpen () { return true; }
	/** Widens the text and writes it deferred: posted to the main loop when
	 * the messenger exists, else at once. Nothing for null or empty text.
	 * Any thread. Answers 0. */
	virtual int32 writeText8 (const char8* text);
	/** Formats (16-bit template, C locale) and writes; answers what write
	 * answered. */
	int32 printf (const char16* format, ...);
	virtual int32 vprintf (const char16* format, va_list arguments);

	int32 getTextColor () const { return textColor; }
	int32 getBackgroundColor () const { return backgroundColor; }

	static constexpr const char8* kDeferWrite = "DeferWrite";

protected:
	int32 textColor = 7;
	int32 backgroundColor = 0;
};

/** A console on the process's standard output and input. Drawing on a line
 * again (beginLine, setCursorPosition) moves the cursor only when standard
 * output is a terminal; elsewhere (a pipe, a log file) every redraw starts a
 * new plain line. */
class FStdConsole : public FConsole
{
public:
	DECLARE_ABSTRACT_CMCLASS (FStdConsole, FConsole)

	/** On the C library's standard streams, or on the given ones (null: that
	 * stream does not exist). */
	FStdConsole ();
	FStdConsole (FILE* output, FILE* input);

	/** The text as UTF-8 (the system code page when that fails) in one write;
	 * answers the number of bytes. 0 for null or empty text or without
	 * output. */
	int32 write (const char16* text) override;
	using FConsole::write;
	/** One character from the input; 0 without input or at its end. */
	char16 readChar () override;
	/** 80 columns and 25 lines while output exists, else 0 and 0. */
	void getSize (Point& size) override;
	/** On a terminal: back to the start of the current line, which is
	 * cleared; elsewhere a line break. The cursor is at column 0 of the line
	 * afterwards. */
	void beginLine (int32 line) override;
	void getCursorPosition (Point& position) override { position = cursor; }
	/** On a terminal: to the column on the current line; elsewhere nothing. */
	void setCursorPosition (const Point& position) override;
	bool isOpen () override { return output != nullptr; }
	int32 vprintf (const char16* format, va_list arguments) override;

	bool isTerminal () const { return terminal; }

private:
	FILE* output;
	FILE* input;
	bool terminal = false;
	Point cursor;
};

/** Progress drawn on a console: 0 a bar, 1 a text line, 2 a spinning
 * character. The progress value is the hook's value within its minimum and
 * maximum (0 to 1; 0 while the range is empty). The console is borrowed. */
class FConsoleHook : public UProgressHook
{
public:
	enum Style : int32
	{
		kBar = 0,
		kTextLine = 1,
		kSpinner = 2,
	};

	FConsoleHook (FConsole* console, int32 style, const char16* label);

	/** Redraws when the first begin comes, then counts up. */
	void begin () override;
	/** Counts down; the last end shows the maximum with an empty text. */
	void end () override;
	void setText (const char16* text) override;
	void setValue (int32 newValue) override;
	void advance (int32 step) override;

	/** The progress as a fraction of the range, 0 to 1. */
	double getPosition () const;

	/** The bar's character: a full block. */
	static constexpr char16 kBarChar = 0x2588;

private:
	FConsole* console;
	int32 style;
	Point start;
	String label;
	String text;
	int32 spinner = 0;

	void redraw ();
};

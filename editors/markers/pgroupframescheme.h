// PGroupFrameScheme: the scheme "groupframe" that skins and dialogs can
// name for bitmap scroll bars, their own row and column-header metrics and
// column headers on a fill of their own; everything else is the
// application's scheme (a delegating scheme). One instance per process,
// made at start-up (hook "PGroupFrameScheme") and released with the
// singletons at exit; asked for after that, none is made again.
//
// Metrics read the current skin's defines at every call (with defaults when
// the skin has none): 6 the scroll-bar width ("gf.scheme.scrollbar.width",
// 8), 7 the row height ("gf.scheme.row.h", 16), 16 the column-header
// spacing ("gf.scheme.col.header.spacing", 0). A scroll bar (control kind
// 4) is a UBitmapScrollBar of the skin's collection "gsBitmapScrollbars"
// when it holds more than 11 bitmaps; else the parent's.
//
// Main thread only.
#pragma once

#include "ui/graphics/uscheme.h"

class UDrawPort;

class PGroupFrameScheme : public UDelegatingScheme
{
public:
	DECLARE_ABSTRACT_CMCLASS (PGroupFrameScheme, UDelegatingScheme)

	/** The process-wide scheme; with create, made (on the application's
	 * scheme) when there is none and the singletons are not released yet. */
	static PGroupFrameScheme* getGroupFrameScheme (bool create);

	static constexpr int32 kScrollBarWidth = 6;
	static constexpr int32 kRowHeight = 7;
	static constexpr int32 kColumnHeaderSpacing = 16;
	static constexpr int32 kScrollBarKind = 4;

	int32 getSize (int32 index) override;
	UControl* createControl (int32 kind, const URect& rect, uint32 style, UValue* value, const char16* text) override;

	/** Marked: filled with the skin colour "gsColumnHeaderMarkedColor";
	 * else the fill "gsColumnHeaderColor" (named colour 20 without it). */
	void drawColumnHeader (UDrawPort& port, const URect& rect, bool marked);
	/** The title in the scheme's font 6: named colour 0 when marked, else
	 * the scheme's colour 13, drawn transparent. */
	void drawColumnTitle (UDrawPort& port, const char16* text, const URect& rect, bool marked);
	/** The skin bitmap "bmColumnSortDesLite" or "bmColumnSortAscLite" at
	 * the point; nothing without it. */
	void drawSortIndicator (UDrawPort& port, const UPoint& point, bool descending);

private:
	explicit PGroupFrameScheme (UScheme* parent);
};

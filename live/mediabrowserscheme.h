// MediaBrowserScheme: the scheme of browser-like windows and dialogs, on top
// of the second dialog scheme (else the dialog scheme). It changes button
// height, scroll-bar width, row height, column-header spacing and the
// dialog button insets; a skin can set each through its define
// ("mb.scheme.row.height" and the others), read at every call. Registered
// with the skin as "mediabrowser". Main thread.
#pragma once

#include "app/application/psequencerscheme.h"

class MediaBrowserScheme : public PSequencerDialogScheme
{
public:
	DECLARE_CMCLASS (MediaBrowserScheme, PSequencerDialogScheme)

	explicit MediaBrowserScheme (UScheme* parent = nullptr);
	MediaBrowserScheme (const MediaBrowserScheme& other) = default;

	/** The single scheme, made on the first call. */
	static MediaBrowserScheme* instance ();
	/** Releases it (the application's end). */
	static void releaseInstance ();

	/** The table's metrics (the skin's define, else the default); every
	 * other one is the parent's. */
	int32 getSize (int32 index) override;
	/** True for "styleDialogButtonsOnContent", else false. */
	int32 handleMessage (FMessage* message) override;
	/** The box of a check box: a square of the size centred in the
	 * rectangle (offsets halved); its mark inset by 3 for states 1 and 2. */
	static Rect checkBoxOf (const Rect& rect, int32 size);

	/** While it builds, this scheme is the current scheme (the previous one
	 * comes back on every way out): text buttons (0) with the skin's
	 * "bcTextButtons" face and the default scheme's "data" font; every other
	 * control, and a text button without that face, the parent's. */
	UControl* createControl (int32 kind, const URect& rect, uint32 style, UValue* value, const char16* text) override;
	/** The box framed in the frame colour (never filled); states 1 and 2
	 * get the bold mark in the box inset by 3. */
	void drawCheckBox (UDrawPort& port, const URect& rect, int32 state, const UColor& frameColor,
	                   const UColor& fillColor, const UColor& markColor, int32 boxSize) override;
	/** The bold check mark: a pen of a third of the smaller side, at most 4. */
	void drawCheckMark (UDrawPort& port, const URect& rect, const UColor& color) override;
	/** Filled with the skin colour "mbColumnHeaderMarkedColor" (green)
	 * when marked, else "mbColumnHeaderColor" (white); no bevel. */
	void drawColumnHeader (UDrawPort& port, const URect& rect, bool marked);
	/** "bmColumnSortDesLite" or "bmColumnSortAscLite" at the rectangle's
	 * top-left corner, only when the skin has both; 1 when drawn, else 0. */
	int32 drawSortMarker (UDrawPort& port, const URect& rect, bool descending);
	/** The pen width of the bold check mark in a rectangle. */
	static int32 checkMarkWidthOf (const Rect& rect);
};

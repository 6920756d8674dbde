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
};

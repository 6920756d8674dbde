// The conversion's options window, "Convert Options": a modal dialog built
// in code on the dialog scheme. In a group frame, the target's sample rate,
// sample width and channels (each "As Source" to keep the clip's own) and
// the handling of the results ("Options": "New Files", "Replace Files",
// "New + Replace in Pool"), above the standard button row (help topic
// "pool/convert options"). It opens with the remembered choices (a stored
// value the lists do not hold shows "As Source", or "New Files"); OK (tag 1)
// confirms, Cancel (-1) closes. The conversion keeps the confirmed choices
// in the settings group "Audio Convert Dialog".
//
// run is the runner the program gives the pool
// (PPool::setConvertOptionsRunner). Main thread only.
#pragma once

#include "core/iptr.h"
#include "pool/ppool.h"
#include "ui/views/umodaldialog.h"

class UStringListValue;

class PPoolConvertOptionsDialog : public UModalDialog
{
public:
	DECLARE_ABSTRACT_CMCLASS (PPoolConvertOptionsDialog, UModalDialog)

	/** The choices, in the order of the window's menus. */
	enum Choice : int32
	{
		kSampleRate = 0,
		kSampleWidth,
		kChannels,
		kReplaceOption,
		kChoiceCount
	};

	explicit PPoolConvertOptionsDialog (const PPool::ConvertOptions& options);
	~PPoolConvertOptionsDialog () override;

	/** True until the user confirmed. */
	bool isCancelled () const { return cancelled; }
	/** The menu's value of the choice (entry 0 keeps the clip's own). */
	UStringListValue* getChoice (int32 which) const;
	/** The options the menus show (fileFormat as given). */
	PPool::ConvertOptions getOptions () const;

	/** Presses: 1 confirms and closes, -1 closes; other tags nothing. */
	void updateFrom (CmObject* sender, int32 message) override;

	/** The pool's runner: the window over the options; true when
	 * confirmed (the options then hold the choices). */
	static bool run (PPool::ConvertOptions& options);

private:
	IPtr<UStringListValue> choices[kChoiceCount];
	int32 fileFormat = -1;
	bool cancelled = true;
};

// The conversion's options window, "Convert Options": a modal dialog built
// in code on the dialog scheme. In a group frame, the target format
// (PAudioFormatSelector: sample rate, sample width, channels and the file
// format among the types a conversion writes, each "Keep" to keep the
// clip's own) and the handling of the results ("Options": "New Files",
// "Replace Files", "New + Replace in Pool"), above the standard button row
// (help topic "pool/convert options"). It opens with the remembered choices
// (a stored value the lists do not hold shows "Keep", or "New Files"); OK (tag 1)
// confirms, Cancel (-1) closes. The conversion keeps the confirmed choices
// in the settings group "Audio Convert Dialog".
//
// run is the runner the program gives the pool
// (PPool::setConvertOptionsRunner). Main thread only.
#pragma once

#include "core/iptr.h"
#include "pool/ppool.h"
#include "ui/views/umodaldialog.h"

#include <vector>

class FFileType;
class PAudioFormatSelector;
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
		kFileFormat, ///< only with file types to offer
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

	/** The target format's view (a child of the window). */
	PAudioFormatSelector* getSelector () const { return selector; }
	/** The file types offered, in the menu's order. */
	const std::vector<FFileType*>& getFileTypes () const { return fileTypes; }

private:
	PAudioFormatSelector* selector = nullptr;
	IPtr<UStringListValue> replaceChoice;
	std::vector<FFileType*> fileTypes; ///< borrowed: registered types
	bool cancelled = true;
};

// The file preview of the pool's file dialogs: PFilePreview is made for one
// dialog and owns the player (PAudioPreviewController, settings group
// "PFilePreview"), the "Extract Audio From Video" switch and the dialog's
// accessory view (PFilePreviewView), which hears the file selector's
// "FileSelector" messages, shows the selected file's format and hands the
// file to the player. Main thread.
#pragma once

#include "core/fstring.h"
#include "core/iptr.h"
#include "ui/views/uview.h"

class PAudioPreviewController;
class PFilePreviewView;
class PMediaDescriptor;
class UFrame;
class UScrollView;
class UTextView;
class UValue;

class PFilePreview : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (PFilePreview, CmObject)

	static constexpr const char8* kSettingsGroup = "PFilePreview";

	enum Options : int32
	{
		kAudioPlayer = 1,      ///< the player
		kFormatText = 2,       ///< the frame with the format text
		kExtractAudio = 4,     ///< the "Extract Audio From Video" check box
		kQuietWithoutMedium = 8 ///< nothing instead of the invalid-file text
	};

	explicit PFilePreview (int32 options);
	~PFilePreview () override;
	PFilePreview (const PFilePreview&) = delete;
	PFilePreview& operator= (const PFilePreview&) = delete;
	PFilePreview* clone () const override { return nullptr; }

	/** The accessory view, made on first use (the preview keeps it). */
	PFilePreviewView* getView ();
	/** Writes the switch to "Extract Audio" when there is one. */
	void saveExtractAudio ();
	/** The format text of the medium (see docs/pool.md); false when the
	 * medium is neither missing nor an audio clip (the text is empty then). */
	bool buildInfoText (PMediaDescriptor* medium, String& text);
	/** The player goes (its audition stops); the dialog ended. */
	void releaseController ();

	int32 getOptions () const { return options; }
	PAudioPreviewController* getController () const { return controller.get (); }
	UValue* getExtractAudio () const { return extractAudio.get (); }

private:
	IPtr<PAudioPreviewController> controller;
	IPtr<UValue> extractAudio;
	IPtr<PFilePreviewView> view;
	int32 options;
	bool loopingBefore = false;
};

class PFilePreviewView : public UView
{
public:
	DECLARE_ABSTRACT_CMCLASS (PFilePreviewView, UView)

	explicit PFilePreviewView (PFilePreview& owner);
	~PFilePreviewView () override;
	PFilePreviewView* clone () const override { return nullptr; }

	/** "FileSelector": "NewSelectedPath" shows and previews the selected
	 * file, "OkClicked" and "kCancelClicked" release the player (true). */
	int32 handleMessage (FMessage* message) override;
	/** Shows the text in the info frame: wrapped to the frame in one text,
	 * or, when it needs more height than the frame has, in a scrolled text
	 * (scrolled back to its top). */
	void showInfoText (const String& text);
	/** The view showing the info text in the frame now (the short text or
	 * the scroller), or none. */
	UView* getShownInfoView () const;

	PMediaDescriptor* getMedium () const { return medium.get (); }
	const String& getInfoText () const { return infoText; }
	UFrame* getInfoFrame () const { return infoFrame; }
	UView* getPlayer () const { return player; }

private:
	PFilePreview& owner;
	UFrame* infoFrame = nullptr;       ///< in the tree
	IPtr<UTextView> shortText;         ///< in the info frame while it fits
	IPtr<UTextView> longText;          ///< the scroller's text
	IPtr<UScrollView> scroller;        ///< in the info frame while shown
	UView* player = nullptr;          ///< in the tree
	UView* extractBox = nullptr;      ///< in the tree
	IPtr<PMediaDescriptor> medium;
	String infoText;
};

// Track colours in the user interface. MTrackEventColorController binds a
// track's colour (the event colour attributes: "Farb" an index into the
// project's "Event Colors" set, "Colr" a custom colour) to the skin: the
// values "colorIndex" (the index, -1 the track's default colour; a choice is
// one undo step "Change Track Color"), "colorSpec" (the colour shown, packed
// ARGB) and "invcolor" (1 on bright colours), and the colour-aware controls
// of the track header and the mixer strip ("colorfield", "colortrackname",
// "colormixername", "mixerIndex", "kpxiTitle"). It also gives a new track
// its automatic colour by the preference "Auto Track Color Mode"
// (model/tracks/mtrackautocolor.h marks the tracks, the controller spends
// the mark).
//
// The track controller of a header or inspector (PTrackController) makes one
// and holds it; it keeps the track counted and observes the track's content
// node and the colour set, so undo, redo and colour set edits show at once.
// Main thread.
#pragma once

#include "core/iptr.h"
#include "ui/controllers/fcontroller.h"
#include "ui/controls/ucolorsetpopup.h"
#include "ui/controls/utextdisplay.h"
#include "ui/controls/utextedit.h"
#include "ui/graphics/ucolor.h"

class MDataNode;
class MEvent;
class MRoot;
class UColorSet;
class UColorValue;
class UIntValue;
class UStringListValue;

class MTrackEventColorController : public FController
{
public:
	DECLARE_CMCLASS (MTrackEventColorController, FController)

	/** Takes a reference on the track and on the project's colour set; a
	 * track marked for an automatic colour gets it now. */
	explicit MTrackEventColorController (MEvent* track);
	/** A controller of the same track with references of its own (track,
	 * colour set, content node, both observed) and values of its own, made
	 * on request; the automatic colour was spent by the original. */
	MTrackEventColorController (const MTrackEventColorController& other);
	MTrackEventColorController& operator= (const MTrackEventColorController&) = delete;
	~MTrackEventColorController () override;

	/** "colorIndex", "colorSpec", "invcolor" (made on first request); any
	 * other name null. */
	UValue* findValue (const char8* name) override;
	/** The colour-aware controls by the element's name; null for others. */
	CmObject* createView (CmObject* element, CmObject* description) override;
	void updateFrom (CmObject* sender, int32 message) override;

	MEvent* getTrack () const { return track.get (); }
	UColorSet* getColorSet () const { return colorSet.get (); }
	const UColor& getBaseColor () const { return baseColor; }
	/** The custom colour, else the index's colour, else the base colour. */
	UColor getEffectiveColor () const;
	void updateColorIndex ();
	void updateColorSpec ();
	/** Spends the track's "AuCo" mark: the chosen index becomes its "Farb". */
	void applyAutoColor ();
	/** The index the auto colour mode picks, -1 for none. */
	int32 autoColorIndex ();
	/** The colour index of the track above in the track list, -1 for none. */
	int32 previousTrackColorIndex () const;
	/** The index of the colour the project window has current, -1 for none. */
	int32 lastAppliedColorIndex () const;

	/** (0.299 r + 0.587 g + 0.114 b) / 65536 above one half, 16-bit parts. */
	static bool isBright (const UColor& color);
	/** The track's stored index ("Farb"), -1 without. */
	static int32 storedIndexOf (MEvent* track);
	/** The default colour of the track's kind from the scheme
	 * ("<kind>TrackDefaultColor", "otherTrackDefaultColor", named colour 7). */
	static UColor defaultTrackColor (MEvent* track);

	/** The preference's value (five entries; null before start-up). */
	static UStringListValue* getModeValue ();
	static bool startUp ();
	static bool shutDown ();

private:
	IPtr<MEvent> track;
	MRoot* root = nullptr; ///< borrowed: the root outlives the views
	IPtr<UColorSet> colorSet;
	IPtr<MDataNode> contentNode;
	UIntValue* colorIndexValue = nullptr; ///< owned
	UColorValue* colorSpecValue = nullptr; ///< owned
	UValue* invColorValue = nullptr; ///< owned
	UColor baseColor {7};
	bool inAutomationNode = false;
	bool refreshing = false;

	int32 colorCount () const;
	void refreshFromTrack ();
};

/** The header's colour field: the colour-set popup over the project's set
 * bound to "colorIndex"; a track with a custom colour shows it. */
class PTrackEventColorField : public UColorSetPopup
{
public:
	DECLARE_CMCLASS (PTrackEventColorField, UColorSetPopup)

	PTrackEventColorField () = default;
	PTrackEventColorField (MTrackEventColorController* controller, const URect& size, uint32 style);
	PTrackEventColorField (const PTrackEventColorField& other) = default;
	void draw (const URect& area) override;

private:
	IPtr<MTrackEventColorController> controller;
};

/** A text display whose text reads on the track's colour: named colour 0
 * on bright colours, 1 on dark ones, its own colour while "colorIndex" is
 * disabled. */
class PTrackEventColorTextDisp : public UTextDisplay
{
public:
	DECLARE_CMCLASS (PTrackEventColorTextDisp, UTextDisplay)

	PTrackEventColorTextDisp () = default;
	PTrackEventColorTextDisp (MTrackEventColorController* controller, const URect& size, UValue* value,
	                          const UFont& font, const UColor& textColor, uint32 style);
	PTrackEventColorTextDisp (const PTrackEventColorTextDisp& other) = default;
	~PTrackEventColorTextDisp () override;
	void updateFrom (CmObject* sender, int32 message) override;

private:
	IPtr<MTrackEventColorController> controller;
	IPtr<UValue> colorIndex;
	UColor textColor;
};

/** The same for a text edit (the track's or the channel's name). */
class PTrackEventColorTextEdit : public UTextEdit
{
public:
	DECLARE_CMCLASS (PTrackEventColorTextEdit, UTextEdit)

	PTrackEventColorTextEdit () = default;
	PTrackEventColorTextEdit (MTrackEventColorController* controller, const URect& size, UValue* value,
	                          const UFont& font, const UColor& textColor, uint32 style);
	PTrackEventColorTextEdit (const PTrackEventColorTextEdit& other) = default;
	~PTrackEventColorTextEdit () override;
	void updateFrom (CmObject* sender, int32 message) override;

private:
	IPtr<MTrackEventColorController> controller;
	IPtr<UValue> colorIndex;
	UColor textColor;
};

// The program's colour sets. PColorController keeps the user's five named
// sets in the settings group "PColorController" ("Event Colors", "Score
// Colors", "SoundSlot Colors", "Note Expression Colors", "Symbol Colors")
// and the 30 standard colours the colour setup dialog offers. A project's
// root takes the settings set the first time one is asked for with it (the
// root then shares the settings object under its own key: 'EvCo', 'ScCo',
// 'SsCo', 'NECo') and keeps it from then on; the root stores it with its
// attributes, so a project loaded from a file brings its own set.
//
// DefaultColors is the factory colour list, read from a skin property
// collection ("ProjectEventColors"; "NoteExpressionColors" while the note
// expression set is made), else 16 generated hues.
//
// The start-up hook "PColorController" (priority 50) makes the sets when the
// skin is already there; since our skin loads on its own thread, the first
// getter otherwise does it. Main thread only.
#pragma once

#include "core/iptr.h"
#include "objects/cmarray.h"
#include "ui/graphics/ucolor.h"

class MRoot;
class UColorSet;

class DefaultColors : public CmArray
{
public:
	/** Built-in colour 7, answered for an entry that is not a colour. */
	static constexpr uint32 kFallbackARGB = 0xFFA0A0A0u;
	static constexpr int32 kGeneratedCount = 16;

	/** The colours of the current skin's property collection of that name
	 * (each value a skin colour name or colour text); without one, or when
	 * it is empty, 16 hues 22 apart (saturation and lightness 50 of 255). */
	explicit DefaultColors (const char8* collectionName);
	/** The colours of those property values; generated hues when empty. */
	DefaultColors (const char8* const* values, int32 count);

	/** The entry's colour, the fallback colour for anything else. */
	UColor getColor (int32 index) const;

private:
	void addGenerated ();
};

class PColorController : public CmObject
{
public:
	DECLARE_CMCLASS (PColorController, CmObject)

	static constexpr const char8* kSettingsGroup = "PColorController";
	static constexpr const char8* kEventColors = "Event Colors";
	static constexpr const char8* kScoreColors = "Score Colors";
	static constexpr const char8* kSoundSlotColors = "SoundSlot Colors";
	static constexpr const char8* kNoteExpressionColors = "Note Expression Colors";
	static constexpr const char8* kSymbolColors = "Symbol Colors";
	static constexpr uint32 kEventColorKey = 0x6F437645;          ///< 'EvCo'
	static constexpr uint32 kScoreColorKey = 0x6F436353;          ///< 'ScCo'
	static constexpr uint32 kSoundSlotColorKey = 0x6F437353;      ///< 'SsCo'
	static constexpr uint32 kNoteExpressionColorKey = 0x6F43454E; ///< 'NECo'

	PColorController () = default;
	/** Shares both references. */
	PColorController (const PColorController& other);
	~PColorController () override;

	/** The 30 standard colours ("Standard Colors", empty names, fixed
	 * size), made on first use. */
	UColorSet* getStandardColorSet ();

	/** The process-wide controller (started on first use), or null after
	 * shut-down. */
	static PColorController* instance ();
	/** The process-wide default colours (null before start-up). */
	static DefaultColors* getDefaultColors ();

	/** Makes the default colours and the controller, and every set the
	 * settings lack (entries "Color 1" on); sets already there stay as they
	 * are. True. */
	static bool startup ();
	/** Releases the controller and the default colours. True. */
	static bool shutdown ();

private:
	IPtr<CmObject> kept;           ///< kept for others, never set here
	IPtr<UColorSet> standardColors; ///< made on first use
};

/** The root's set under its key, else the settings set, then stored in the
 * root (shared) from now on; without a root, the settings set, nothing
 * stored. A root's value of another class counts as none. Null only when
 * the settings cannot be had. Borrowed. */
UColorSet* getEventColorSet (MRoot* root);
UColorSet* getScoreColorSet (MRoot* root);
UColorSet* getSoundSlotColorSet (MRoot* root);
UColorSet* getNoteExpressionColorSet (MRoot* root);
/** The settings set "Symbol Colors". */
UColorSet* getSymbolColorSet ();

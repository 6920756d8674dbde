// VXRecordNameHandler: names the takes of the live edition and keeps the
// record data with the projects. It owns the shared VXRecordData (the
// record panel edits it) and, on each of its changes, moves the record
// folder into the artist's sub-folder of the project's "Audio" folder (or
// back), computes the name prefix (production and artist as their switches
// say) and sets the broadcast-wave description and author of new takes. The
// audio channels ask it for each next take name ("Production - Artist -
// Track_01"). It loads the record data from a project that becomes active,
// stores it into the project when it is deactivated or about to be stored,
// and remembers the engineer in the settings group "VXRecordNameHandler".
//
// In the project the record data is the root's attribute "VXRD": an
// attribute set in the record data's stored form. It is written under the
// four-character key; the text key "VXRD" among the root's named objects
// is read as well.
//
// Main thread only; channels ask for names when they prepare their next
// record files, on the main thread.
#pragma once

#include "engine/record/iaudiorecordnamehandler.h"
#include "model/root/iproject.h"

#include "core/fobject.h"
#include "core/fstring.h"

class MRoot;
class VXRecordData;

class VXRecordNameHandler : public FObject,
                            public IAudioRecordNameHandler,
                            public IProjectNotification,
                            public IProjectStorageNotification
{
public:
	/** The key of the record data among the root's attributes ('VXRD'). */
	static constexpr uint32 kRecordDataKey = 0x56585244;
	static constexpr const char8* kRecordDataName = "VXRD";
	static constexpr const char8* kSettingsGroup = "VXRecordNameHandler";
	/** Text before the take suffix is cut to this many characters. */
	static constexpr int32 kMaxNameLength = 128;

	/** Takes the record data (a new one when null) and becomes its dependent
	 * (which runs the change handling once), registers as the channels'
	 * name handler (refused while another one is set: it then names
	 * nothing) and hears the open projects. */
	explicit VXRecordNameHandler (VXRecordData* data = nullptr);
	~VXRecordNameHandler () override;
	VXRecordNameHandler (const VXRecordNameHandler&) = delete;
	VXRecordNameHandler& operator= (const VXRecordNameHandler&) = delete;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	VXRecordData* getRecordData () const { return recordData; }
	const String& getNamePrefix () const { return namePrefix; }
	/** Whether the channels ask this handler for names. */
	bool isNaming () const;

	//--- IAudioRecordNameHandler
	/** Without a prefix non-zero (the channel's own name); else "prefix -
	 * track", cleaned, cut at a character boundary to 128 characters and so
	 * that the file name fits 255 bytes, then "_NN" (two digits at least). */
	int32 getRecordFileName (const char16* trackName, int32 take, char16* buffer) override;
	/** Whether a medium of any open pool uses the file (PPool::isFileUsedElsewhere)
	 * or a file of its name in another folder (PPool::isFileNameUsed). */
	bool isPathHeld (const char8* path) override;

	//--- IProjectNotification
	void projectActivated (IProject2* project) override;
	void projectDeactivated (IProject2* project) override;
	void projectAdded (IProject2*) override {}
	/** The project closes: the record data is reset. */
	void projectRemoved (IProject2* project) override;
	int32 queryClose (IProject2*) override { return 0; }
	//--- IProjectStorageNotification
	void projectWillStore (IProject2* project) override;

	/** The record data changed: record folder, prefix, broadcast-wave texts. */
	void update (FUnknown* changed, int32 message) override;

	/** Loads the project's record data; false when it holds none. */
	bool loadFrom (MRoot& project);
	void storeInto (MRoot& project);
	/** Empty texts and flags, the engineer from the settings; posts a change. */
	void reset ();

	/** The name cleaning of take and folder names: blanks off both ends,
	 * "/", "\", "*", "?" and control characters as "_", at most 1024
	 * characters; a name of dots alone ("." or "..") becomes underscores, so
	 * a folder named after it stays inside its parent. */
	static void cleanName (String& name);
	/** The prefix of the data: production and artist as their switches say,
	 * joined by " - "; empty when neither counts. */
	static void makePrefix (VXRecordData& data, String& prefix);
	/** "Production - Artist - Director: Name" (parts left out when empty);
	 * the application name when all are empty. */
	static void makeDescription (VXRecordData& data, String& description);

private:
	VXRecordData* recordData = nullptr; ///< counted
	String namePrefix;
	MRoot* currentProject = nullptr; ///< borrowed between activation and deactivation
	bool naming = false;
	bool listening = false;

	void applyChanges ();
	void updateRecordFolder ();
	void watchStorage (MRoot* project, bool on);
};

// The project's track creator and the track search of the project window.
//
// PTrackCreator is the one place where a project root makes tracks by class
// name (the root's createTrack goes through the published ITrackCreator): it
// completes short class names, refuses tracks beyond the track-count
// limits, tags every new track with the current track list, makes device
// tracks for the remote-control layer, and after a recorded edit that made a
// device track files the top-level device tracks into their device folders
// (as follow-up commands of the same undo step). PSelectTrackAutoComplete
// offers the window's tracks by name to the search field and selects the
// chosen one.
//
// Main thread only.
#pragma once

#include "model/root/iproject.h"
#include "objects/cmobject.h"
#include "ui/controls/iautocomplete.h"

class PTrackListCollection;

/** Makes tracks for the remote-control layer (a device given by its class
 * ID); the caller inserts the track. */
class IQbiDeviceTrackFactory : public FUnknown
{
public:
	/** A new device track of kind 9 (one reference for the caller), or null. */
	virtual ITrack3* createDeviceTrack (FUnknown* project, const TUID deviceId, FUnknown* device) = 0;

	static constexpr FUID iid{0x6A1D3C52, 0x0E7B4F28, 0x93B1D4E6, 0x2F8A5C71};

protected:
	~IQbiDeviceTrackFactory () = default;
};

class PTrackCreator : public FObject,
                      public ITrackCreator,
                      public IQbiDeviceTrackFactory,
                      public IProjectNotification,
                      public IProjectStorageNotification,
                      public IProjectEditHook
{
public:
	/** The track-list tag of a track ("TLID"). */
	static constexpr uint32 kTrackListKey = 0x44494C54;

	PTrackCreator () = default;
	~PTrackCreator () override;

	// The creator is not counted: it lives from its start-up hook to its
	// shut-down hook.
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }

	// ITrackCreator
	ITrack3* createTrack (const char8* className, IProject2* project) override;
	// IQbiDeviceTrackFactory
	ITrack3* createDeviceTrack (FUnknown* project, const TUID deviceId, FUnknown* device) override;
	// IProjectNotification
	void projectActivated (IProject2*) override {}
	void projectDeactivated (IProject2*) override {}
	void projectAdded (IProject2* project) override;
	void projectRemoved (IProject2* project) override;
	int32 queryClose (IProject2*) override { return 0; }
	// IProjectStorageNotification
	void projectWillStore (IProject2*) override {}
	// IProjectEditHook: the constraint test after a recorded edit
	void collectPostEdit (IProject2* project, FUnknown* edit) override;
	/** What collectPostEdit runs: after a track of a device kind was made,
	 * every device track at the top level moves into its kind's device
	 * folder (the folder made in the same edit when missing). Clears the
	 * mark; always 0. */
	int32 testConstraints (IProject2* project, FUnknown* edit);

	bool hasCreatedDeviceTrack () const { return deviceTrackCreated; }

	/** "group", "transpose" and "playorder" become "Group Channel",
	 * "TransposeTrack" and "Arranger"; other names pass unchanged. */
	static const char8* completeClassName (const char8* className);
	/** The tag a new track of the root gets: the current list's ID when the
	 * project window shows two or more lists, else 1. */
	static int32 trackListTagFor (class MRoot* root);

	/** The process-wide creator (made by the start-up hook), or null. */
	static PTrackCreator* instance ();
	/** The start-up and shut-down steps (also for tests, which put the
	 * previous state back). */
	static void install ();
	static void uninstall ();

private:
	bool deviceTrackCreated = false;
	bool listening = false;
};

class PSelectTrackAutoComplete : public CmObject, public IAutoCompleteTarget
{
public:
	DECLARE_CMCLASS (PSelectTrackAutoComplete, CmObject)

	/** The collection is borrowed (the window's controller holds it). */
	explicit PSelectTrackAutoComplete (PTrackListCollection* trackLists = nullptr) : trackLists (trackLists) {}
	PSelectTrackAutoComplete (const PSelectTrackAutoComplete& other) = default;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	/** Every entry's track by its name, over all lists in order. */
	void fillDescriptions (IObjectDescriptionList* list) override;
	/** A track: only it is selected, in every list, and scrolled into view. */
	void selectObject (FUnknown* object) override;

private:
	PTrackListCollection* trackLists = nullptr;
};

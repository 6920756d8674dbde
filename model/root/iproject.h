// The interfaces through which code that does not know the model classes
// (the application, the edition's controllers, components made at run time)
// reaches a project: the project root (IProject2, IProjectPrivate), the
// open projects (IProjectInformation) and their listeners, edit contexts
// (IProjectContext), tracks (ITrack3), storage listeners and post-edit hooks.
//
// Results of interface operations: 0 success or true, 1 false, 2 invalid
// argument, 3 not implemented, 4 failure. Objects handed out are borrowed
// unless an operation says a reference is added. Main thread.
#pragma once

#include "core/funknown.h"

class FString;
class IPath;
class IProject2;
class IRootPool;
class ISignatureTrack;
class ITempoTrack;

/** The interface results. */
namespace MResult {
enum : int32
{
	kOk = 0,
	kFalse = 1,
	kInvalidArgument = 2,
	kNotImplemented = 3,
	kFailed = 4,
};
}

/** Where an edit applies, seen from outside the model (edit contexts). */
class IProjectContext : public FUnknown
{
public:
	/** A child context for an event with content of its own (one reference
	 * for the caller), else null. */
	virtual IProjectContext* createChildContext (FUnknown* object) = 0;
	/** The parent context, borrowed; null at top level. */
	virtual IProjectContext* getParentContext () = 0;
	/** The container event, borrowed; null without one. */
	virtual FUnknown* getContainerObject () = 0;
	virtual double secondsToTicks (double seconds) = 0;
	virtual double ticksToSeconds (double ticks) = 0;

	static constexpr FUID iid{0xF1C0955E, 0x4A41408E, 0x8B4A3808, 0x5F51311F};

protected:
	~IProjectContext () = default;
};

/** The track interface family: the first two IDs answer the ITrack3 face. */
class ITrack : public FUnknown
{
public:
	static constexpr FUID iid{0xB2C33168, 0x06F842E2, 0xB9073FEE, 0x8B75F2AE};

protected:
	~ITrack () = default;
};

class ITrack2 : public ITrack
{
public:
	static constexpr FUID iid{0x03DF72C7, 0xAD7A4F7B, 0xB6FD1EA5, 0x1CB037B9};

protected:
	~ITrack2 () = default;
};

class ITrack3 : public ITrack2
{
public:
	/** A named value of the track (a reference for the caller), or null. */
	virtual FUnknown* getValueByName (const char8* name) = 0;
	virtual bool hasLinearTimebase () = 0;
	/** Mode 0 musical time, else seconds; through an edit object when one
	 * is given (it collects the step), else done at once. */
	virtual int32 switchTimebase (IProjectContext* context, int32 mode, FUnknown* edit) = 0;
	virtual int32 reservedQuery152 () = 0;
	/** The device of the track record, borrowed; null without one. */
	virtual FUnknown* getDeviceInterface () = 0;
	virtual int32 getChangedRange (double& start, double& end) = 0;
	virtual int32 reservedQuery155 () = 0;
	virtual int32 setLockState (const char8* name, bool on) = 0;
	virtual int32 getLockState (const char8* name) = 0;

	static constexpr FUID iid{0x14D8A8B8, 0xA9604D0C, 0xBBB170AF, 0x5406079C};

protected:
	~ITrack3 () = default;
};

/** The project root as outside code sees it. */
class IProject : public FUnknown
{
public:
	virtual double getProjectLength () = 0;
	virtual void setProjectLength (double seconds) = 0;
	virtual void updateProjectLength () = 0;
	virtual bool setProjectName (const char16* name) = 0;
	virtual float getProjectSampleRate () = 0;
	virtual int32 getBitDepth () = 0;
	virtual IPath* getWorkingDirectory () = 0;
	/** The document's file path, else the root's own; borrowed, or null. */
	virtual IPath* getProjectPath () = 0;
	virtual IRootPool* getPool () = 0;
	virtual FUnknown* getMarkerTrackInterface () = 0;
	virtual ITempoTrack* getTempoTrackInterface () = 0;
	virtual ISignatureTrack* getSignatureTrackInterface () = 0;
	virtual FUnknown* getProjectWindow () = 0;

	static constexpr FUID iid{0x8D0EAFC7, 0x58D14807, 0xA16AE9F1, 0x18527BC2};

protected:
	~IProject () = default;
};

class IProjectStorageNotification;

class IProject2 : public IProject
{
public:
	/** An edit context for the object (the root itself when null), one
	 * reference for the caller; null for what has no place in the tree. */
	virtual IProjectContext* getEditContext (FUnknown* object) = 0;
	/** A new track of the class (one reference for the caller), or null. */
	virtual ITrack3* createTrack (const char8* className) = 0;
	virtual bool isClosing () const = 0;
	virtual void addStorageNotification (IProjectStorageNotification* listener) = 0;
	virtual void removeStorageNotification (IProjectStorageNotification* listener) = 0;
	virtual bool isModified () = 0;
	virtual void setModified () = 0;
	virtual void setSaved () = 0;

	static constexpr FUID iid{0x0DF51413, 0x71994D0A, 0xB790F68E, 0x41C113C2};

protected:
	~IProject2 () = default;
};

/** What the application's own code asks of a root besides IProject2. */
class IProjectPrivate : public FUnknown
{
public:
	virtual bool getSetupText (FString& text) = 0;
	virtual bool isActivating () const = 0;

	static constexpr FUID iid{0x25916FC0, 0x9CDA4C84, 0x9C6E9ADE, 0xDD1F9730};

protected:
	~IProjectPrivate () = default;
};

/** Told before a root is stored (both forms). Borrowed by the root; a
 * listener may also answer IProjectEditHook. */
class IProjectStorageNotification : public FUnknown
{
public:
	virtual void projectWillStore (IProject2* project) = 0;

	static constexpr FUID iid{0xDE0F3228, 0x626C4AB7, 0x993E5E17, 0xF7423C9E};

protected:
	~IProjectStorageNotification () = default;
};

/** Adds follow-up commands to every recorded step of a project. The edit
 * is an empty project edit (PProjectEdit) in collecting mode: the hook
 * hands it commands, performed or to be performed. */
class IProjectEditHook : public FUnknown
{
public:
	virtual void collectPostEdit (IProject2* project, FUnknown* edit) = 0;

	static constexpr FUID iid{0x17130E50, 0x42DE4951, 0x89CFA519, 0x7D3F3579};

protected:
	~IProjectEditHook () = default;
};

/** Hears the open projects come, go, and change the active one. */
class IProjectNotification : public FUnknown
{
public:
	virtual void projectActivated (IProject2* project) = 0;
	virtual void projectDeactivated (IProject2* project) = 0;
	virtual void projectAdded (IProject2* project) = 0;
	virtual void projectRemoved (IProject2* project) = 0;
	/** 1 refuses to let the project close. */
	virtual int32 queryClose (IProject2* project) = 0;

	static constexpr FUID iid{0x8E3DA574, 0x91D34E87, 0xB229CE13, 0xF34B3CFC};

protected:
	~IProjectNotification () = default;
};

class IProjectNotification2 : public IProjectNotification
{
public:
	/** The new root is about to be activated. */
	virtual void projectActivating (IProject2* project) = 0;

	static constexpr FUID iid{0xF8D67F13, 0x4D0E445A, 0x9545CA7F, 0x2CECFE85};

protected:
	~IProjectNotification2 () = default;
};

/** A listener of the open projects that also hears a project opened from
 * a file: once, after the open has finished (activated, checked, its
 * window up). Queried from the listeners added with addNotification. */
class IProjectOpenNotification : public FUnknown
{
public:
	virtual void projectOpened (IProject2* project) = 0;

	static constexpr FUID iid{0x5B7E21C4, 0x3F0A4D19, 0x8C62E0B7, 0x1D94A6F3};

protected:
	~IProjectOpenNotification () = default;
};

/** The open projects as outside code sees them. */
class IProjectInformation : public FUnknown
{
public:
	virtual int32 countProjects () = 0;
	/** Borrowed; null outside the list. */
	virtual IProject2* getProject (int32 index) = 0;
	virtual IProject2* getActiveProject () = 0;
	virtual void addNotification (IProjectNotification* listener) = 0;
	virtual void removeNotification (IProjectNotification* listener) = 0;

	static constexpr FUID iid{0xC21B329C, 0x4DBD4EA8, 0xA6C7DF43, 0x89E0A97D};

protected:
	~IProjectInformation () = default;
};

/** Makes tracks by class name for a root; installed by the application.
 * Main thread. */
class ITrackCreator
{
public:
	/** A new track (one reference for the caller) of the class, or null. */
	virtual ITrack3* createTrack (const char8* className, IProject2* project) = 0;

	/** The installed creator, or null. */
	static ITrackCreator* current ();
	/** Installs a creator (borrowed; null removes it); answers the previous one. */
	static ITrackCreator* install (ITrackCreator* creator);

protected:
	~ITrackCreator () = default;
};

/** The faces of a listener to the open projects and to storing: true with
 * a reference added when the ID is IProjectNotification or
 * IProjectStorageNotification, else false (the caller asks its base). */
template <class Listener> bool queryProjectListenerFace (Listener* listener, const TUID iid, void** obj)
{
	if (IProjectNotification::iid.equals (iid))
		*obj = static_cast<IProjectNotification*> (listener);
	else if (IProjectStorageNotification::iid.equals (iid))
		*obj = static_cast<IProjectStorageNotification*> (listener);
	else
		return false;
	listener->addRef ();
	return true;
}

// The controller of the window "KPX 2.x Plug-in Paths": the folder list of
// the older plug-in generation, kept by that generation's plug-in service.
// The service is an outside component found by the service manager under
// kKpxLegacyPluginServiceClassId; it answers IKpxLegacyPluginService. This
// program ships none: without it the controller finds nothing and the
// window does not open.
//
// Main thread only.
#pragma once

#include "ui/controls/upathselector.h"

#include "core/funknown.h"

class CmContainer;
class FPath;

/** What the older generation's plug-in service offers the path window. */
class IKpxLegacyPluginService : public FUnknown
{
public:
	/** The folders (FPath elements; borrowed, the service keeps it). */
	virtual CmContainer* getPathList () = 0;
	/** Back to the service's own folders; 0 on success. */
	virtual int32 resetPaths () = 0;
	/** The shared folder into the path; 0 on success. */
	virtual int32 getSharedPath (FPath& out) = 0;
	virtual void setSharedPath (const FPath& path) = 0;

	static constexpr FUID iid{0x5A0E7D21, 0x94C34B8E, 0xA1F62D03, 0x7C58B9E4};

protected:
	~IKpxLegacyPluginService () = default;
};

/** The service's class ID in the service manager. */
constexpr const char* kKpxLegacyPluginServiceClassId = "5A0E7D2294C34B8EA1F62D037C58B9E5";

class KpxPathController : public UPathListController
{
public:
	enum Tags : int32
	{
		kAssignSharedPathTag = 1000,
		kSharedPathStringTag = 1001,
		kResetPathsTag = 1002,
	};

	/** Finds the service (the given one, else the service manager's); with
	 * one, adds "assignSharedPath", "sharedPathString" and "resetPaths",
	 * shows the service's folders and the shared folder. */
	explicit KpxPathController (IKpxLegacyPluginService* given = nullptr);

	/** Whether the service was found (else the window is not shown). */
	bool hasService () const { return service != nullptr; }
	/** "sharedPathString" shows the service's shared folder, or nothing. */
	void refreshSharedPath ();
	/** "assignSharedPath": the selected folder becomes the shared one;
	 * "resetPaths": the service's own folders again (unless it refuses);
	 * the rest as the path list. */
	void updateFrom (CmObject* sender, int32 message) override;

	/** The running service of the service manager, or null. */
	static IKpxLegacyPluginService* findService ();

private:
	IKpxLegacyPluginService* service = nullptr; ///< borrowed: the service manager keeps it
};

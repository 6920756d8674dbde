// Services: components of the service categories that run from the
// application's start (or from being switched on) until they are switched
// off or the program ends. Each is created through the component registry,
// asked for IPluginBase and initialised with its category's context (the
// host's interface container unless the category names another). A service's
// availability flag decides whether it starts with the application; the flags
// live in the settings with the registry's availability groups.
//
// Main thread only, no locks.
#pragma once

#include "core/fstring.h"
#include "objects/cmobject.h"

class CmContainer;
class CmLinkedList;
class FComponentDescription;
class FComponentRegistry;
class IPluginBase;
class UMatrixView;
class URect;

/** A registry category whose components are services, and the context they
 * are initialised with (borrowed). */
class FServiceCategory : public CmObject
{
public:
	DECLARE_CMCLASS (FServiceCategory, CmObject)

	FServiceCategory (const char8* name = nullptr, FUnknown* context = nullptr);
	FServiceCategory (const FServiceCategory& other) = default;

	FString name;
	FUnknown* context;
};

/** One running service: its IPluginBase face and its instance (one reference
 * each) and the class ID of its description. Going away terminates the
 * service when its face is still held, then releases both. */
class FServicePlug : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (FServicePlug, CmObject)

	/** Takes over the caller's references to both. */
	FServicePlug (IPluginBase* base, FUnknown* instance, const FUID& classId);
	~FServicePlug () override;

	IPluginBase* base;
	FUnknown* instance;
	FUID classId;
};

class FServiceManager : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (FServiceManager, CmObject)

	/** The manager of the process; null until create. */
	static FServiceManager* instance ();
	/** Makes the manager of the process once (later calls change nothing),
	 * with the category "Service" when asked; released at exit. */
	static FServiceManager* create (bool withDefaultCategory);

	/** A manager over a registry (null: the process's registry). */
	explicit FServiceManager (FComponentRegistry* registry = nullptr);
	/** Stops every running service. */
	~FServiceManager () override;

	/** Sets the context of the category of that name (a null context keeps
	 * it), or appends the category with the context (null: the interface
	 * container). */
	void addCategory (const char8* name, FUnknown* context);
	/** Starts every available service of every category in order; one that
	 * fails is marked unavailable until the next start (in memory). The
	 * number started. */
	int32 startAll ();
	/** Creates, asks for IPluginBase and initialises the service; true when
	 * it runs. */
	bool startService (FComponentDescription* description, FUnknown* context);
	/** False when the class runs already or is unknown; else starts it with
	 * the context of each category of its name until one start succeeds. */
	bool startById (const char* classId);
	/** False when the class is not running or refuses to terminate (it then
	 * stays running). */
	bool stopById (const char* classId);
	/** Stops every running service, in the order they were started. */
	void stopAll ();
	/** The running service's IPluginBase face (no reference added); null. */
	IPluginBase* findInstance (const char* classId) const;
	/** Adds (borrowed) every description of every category, category by
	 * category in registry order. */
	void collectDescriptions (CmContainer& container);
	/** Writes the availability of every service category. */
	void saveAvailability ();
	/** Switches a service on or off as the services page does: the flag
	 * changes at once; a start or stop that fails puts it back (a failed
	 * start tells the user "The Component failed to initialize!"); then the
	 * flags of all service categories are written. True when the switch
	 * took effect. */
	bool switchService (FComponentDescription* description);
	/** The services page: a table of every service description (the
	 * caller's reference), following its parent's size; null when no
	 * category has a description. Defined with the page in the framework
	 * library, which the user interface lies below. */
	UMatrixView* createServicesView (const URect& rect);

	int32 countCategories () const;
	FServiceCategory* getCategory (int32 index) const;
	int32 countRunning () const;
	FServicePlug* getRunning (int32 index) const;

private:
	FServicePlug* findRunning (const char* classId) const;

	FComponentRegistry* registry;
	CmLinkedList* categories; ///< owned FServiceCategory objects, in the order added
	CmLinkedList* running;    ///< owned FServicePlug objects, in the order started
};

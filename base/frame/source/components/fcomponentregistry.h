// The component registry: the catalogue of creatable component classes. Each
// class is one FComponentDescription, kept sorted by category and name, so
// the classes of a category form one run. Classes come from code (start-up
// hooks call registerClass) and from plug-in modules: the registry is the
// module manager, and turns the classes of each module's factory into
// FPluginComponents, recorded in the module cache so that unchanged modules
// are not loaded at the next start.
//
// Components are found by class ID, by category and name (categories compare
// case-sensitively, names ignoring case), by position in a category, or by
// the class of a model object. Each class has an availability flag kept in
// the settings group "Components\Category <category>\Available".
//
// Main thread only, no locks (the modules lock themselves). Not for the audio
// thread.
#pragma once

#include "components/fmodulemanager.h"
#include "components/icomponentfactory.h"

class FNPath;
class FPath;
class UMenu;
class UStringListValue;

/** One creatable class. */
class FComponentDescription : public CmObject
{
public:
	DECLARE_CMCLASS (FComponentDescription, CmObject)

	/** Makes a new object (one reference for the caller) for the context with
	 * the argument handed through; may answer null. */
	using CreateFunction = FUnknown* (*) (FUnknown* context, FComponentDescription* description, int64 argument);

	/** Cardinality of a class meant to have any number of instances. */
	static constexpr int32 kManyInstances = 0x7FFFFFFF;

	/** category and name: 8-bit texts; classId: 16 raw bytes or null. */
	FComponentDescription (const char8* category = nullptr, const char8* name = nullptr,
	                       CreateFunction create = nullptr, int32 cardinality = kManyInstances,
	                       const char* classId = nullptr);
	/** Every field, runtime number and availability included. */
	FComponentDescription (const FComponentDescription& other) = default;

	/** Category, then name, both case-sensitive: -1, 0 or +1. */
	int32 compare (const CmObject* other) const override;

	/** The name as 16-bit text. */
	virtual const char16* getName () const;
	virtual void setName (const char8* text);
	virtual const char8* getCategory () const;
	virtual const FUID& getClassId () const { return classId; }
	virtual int32 getCardinality () const { return cardinality; }
	/** The maker of classes registered by code (settings of the program). */
	virtual const char16* getVendor () const;
	virtual const char16* getUrl () const;
	virtual const char16* getEmail () const;
	/** The program's file name. */
	virtual const char16* getFileName () const;
	/** The program's file (a process-wide path rebuilt on every call). */
	virtual FPath* getPath () const;
	/** The create function's object for the context; availability is set
	 * when it answers one. Null without a create function. */
	virtual FUnknown* createInstance (FUnknown* context, int64 argument = 0);
	/** createInstance without a context, the flag handed through. */
	virtual FUnknown* newInstance (bool delegating);

	/** A number handed out on first request, counting from 1 over the process. */
	int32 getRuntimeNumber ();
	int32 peekRuntimeNumber () const { return runtimeNumber; }
	bool isActive () const { return active; }
	void setActive (bool on) { active = on; }

	int32 classFlags = 0;
	String subCategories; ///< 8-bit
	String version;
	String sdkVersion;
	/** For module classes: the module's folder relative to the components
	 * folder scanned, or a provider's location text. */
	String location;

protected:
	void setCategory (const char8* text);
	void setClassId (const char* bytes) { classId = FUID (bytes); }
	void setCardinality (int32 value) { cardinality = value; }
	void setNameText (const char16* text);

	CreateFunction createFunction;
	int32 cardinality;
	mutable FString name;
	mutable FString category;
	FUID classId;
	int32 runtimeNumber = -1;
	bool active = true;
};

/** A class registered by code whose objects come from a callback with stored
 * user data, handed out inside a CmDelegatingUnknown. */
class FCompiledInComponentDescription : public FComponentDescription
{
public:
	DECLARE_CMCLASS (FCompiledInComponentDescription, FComponentDescription)

	/** callback (user data, context, argument): a new object or null. */
	using Callback = FUnknown* (*) (void* userData, FUnknown* context, int64 argument);

	FCompiledInComponentDescription (int32 cardinality = kManyInstances, const char8* name = nullptr,
	                                 const char8* category = nullptr, const char* classId = nullptr,
	                                 Callback callback = nullptr, void* userData = nullptr);
	FCompiledInComponentDescription (const FCompiledInComponentDescription& other) = default;

	/** The callback's object in a new wrapper (the object's own reference
	 * goes to the wrapper); null when the callback gives none. */
	FUnknown* createInstance (FUnknown* context, int64 argument = 0) override;
	/** Without the flag the callback's bare object; with it a wrapper. */
	FUnknown* newInstance (bool delegating) override;

private:
	Callback callback;
	void* userData; ///< not owned
};

/** A registered view factory: makes the view of a given name for model
 * objects of a class (or of classes derived from it). */
class FViewComponent : public CmObject
{
public:
	DECLARE_CMCLASS (FViewComponent, CmObject)

	/** (model object, caller's data): a new view or null. */
	using CreateFunction = CmObject* (*) (CmObject* model, void* data);

	FViewComponent (const char8* modelClass = nullptr, const char8* viewName = nullptr,
	                CreateFunction create = nullptr);
	FViewComponent (const FViewComponent& other) = default;

	FString modelClass;
	FString viewName;
	CreateFunction create;
};

/** Hears of every module class the registry registers, to keep values of
 * its own in the module's cache group. Hooks are static objects; the
 * registry borrows them. */
class IPluginInitHook
{
public:
	/** A class registered from the module's cache group. */
	virtual void classRestored (FModule* module, const ModuleClassInfoW& info, int32 index, FDefaults* group) = 0;
	/** A class registered from the loaded module; the hook may add values. */
	virtual void classRegistered (FModule* module, const ModuleClassInfoW& info, int32 index, FDefaults* group) = 0;

protected:
	virtual ~IPluginInitHook () = default;
};

/** A class of a plug-in module. Its objects come from the module's factory;
 * bare ones handed out by newInstance (false) are tracked until they are
 * given back through IComponentFactory::releaseInstance. */
class FPluginComponent : public FComponentDescription
{
public:
	DECLARE_CMCLASS (FPluginComponent, FComponentDescription)

	/** From a 16-bit class record of the module; path: a provider's path text
	 * (null: the module's path is the class's path). */
	FPluginComponent (FModule* module = nullptr, const ModuleClassInfoW* info = nullptr, const char16* path = nullptr);
	/** Every field; the same module, its own reference to the path. The
	 * tracked instances stay with the original. */
	FPluginComponent (const FPluginComponent& other);
	/** Releases the path; neither the instances nor the module. */
	~FPluginComponent () override;

	const char16* getVendor () const override { return vendor.text16 (); }
	const char16* getUrl () const override { return url.text16 (); }
	const char16* getEmail () const override { return email.text16 (); }
	/** The last name of getPath. */
	const char16* getFileName () const override;
	/** The provider's path when given, else the module's. */
	FPath* getPath () const override;
	/** The factory's object in a wrapper that keeps the module loaded; the
	 * plug-in wrappers may replace it. */
	FUnknown* createInstance (FUnknown* context, int64 argument = 0) override;
	/** With the flag a wrapper (no plug-in wrappers); without it the bare
	 * object, tracked, holding one use of the module. */
	FUnknown* newInstance (bool delegating) override;

	FModule* getModule () const { return module; }
	/** Gives back a tracked bare instance (by identity); true when it was one. */
	bool takeBackInstance (FUnknown* identity);
	int32 countInstances () const { return (int32)instances.size (); }

private:
	FUnknown* createFromFactory ();

	FModule* module;  ///< not owned
	FNPath* ownPath;  ///< owned; null when none
	mutable FString vendor;
	mutable FString url;
	mutable FString email;
	std::vector<FUnknown*> instances; ///< bare instances handed out, one reference each
	mutable String fileName;
};

/** A rule that replaces new plug-in instances by a host-side object: by
 * category, or by an interface the new object answers. */
class FPluginWrapper : public CmObject
{
public:
	DECLARE_CMCLASS (FPluginWrapper, CmObject)

	/** (delegating object, component, context): the replacement or null. */
	using Callback = FUnknown* (*) (CmDelegatingUnknown* object, FPluginComponent* component, FUnknown* context);

	FPluginWrapper (const char8* category = nullptr, const FUID& interfaceId = FUID (), Callback callback = nullptr);
	FPluginWrapper (const FPluginWrapper& other) = default;

	FString category;
	FUID interfaceId;
	Callback callback;
};

/** The process-wide component registry and module manager. */
class FComponentRegistry : public FModuleManager, public IComponentFactory
{
public:
	DECLARE_CMCLASS (FComponentRegistry, FModuleManager)

	using CreateFunction = FComponentDescription::CreateFunction;

	/** The registry of the process, made by its first user and kept for the
	 * life of the process (its counting does nothing). */
	static FComponentRegistry* instance ();

	/** A registry of its own (tests; counted like any object). */
	FComponentRegistry ();
	/** Copies of the descriptions, views and lists, and the manager part. */
	FComponentRegistry (const FComponentRegistry& other);
	~FComponentRegistry () override;

	// FUnknown: IComponentFactory answers its face.
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override;
	uint32 release () override;

	// ---- registration ----
	/** A new description handed to addDescription. No check for an existing
	 * class ID. */
	bool registerClass (const char8* category, const char8* name, int32 cardinality, CreateFunction create,
	                    const char* classId = nullptr);
	/** Takes over the description: reads its availability, tells the
	 * application, posts a change (message 1) and inserts it in order. */
	bool addDescription (FComponentDescription* description);
	/** Removes and releases the first description with the ID; posts a change. */
	void removeById (const char* classId);
	/** Releases every description and view component, then the modules. */
	void unloadAll () override;
	/** A new FModule for the path. */
	FModuleBase* createModule (const FPath& path) override;
	/** Registers the module's classes from its cache group; true when every
	 * class record could be read. */
	bool readModuleInfo (FDefaults& group, FModuleBase* module) override;
	/** Loads the module, registers its classes and records them in its group;
	 * true when a class was registered. */
	bool writeModuleInfo (FDefaults& group, FModuleBase* module) override;
	/** Categories taken from factories without 16-bit class records. */
	void addAcceptedCategory (const char8* category);
	/** Class names never restored from a cache group. */
	void addUncachedClassName (const char16* name);
	/** True when every class of the factory is of an accepted category. */
	bool hasOnlyAcceptedCategories (IModuleFactory* factory);
	static void addInitHook (IPluginInitHook* hook);
	static void removeInitHook (IPluginInitHook* hook);

	// ---- lookup ----
	FComponentDescription* findById (const char* classId) const;
	/** In the category's run, the first whose name equals, ignoring case. */
	FComponentDescription* findByName (const char8* category, const char8* name) const;
	/** Scans the modules first (once per process), then counts the run. */
	int32 countInCategory (const char8* category);
	FComponentDescription* getDescriptionAt (const char8* category, int32 position) const;
	const char8* getNameAt (const char8* category, int32 position) const;
	/** 1 when absent. */
	int32 getCardinalityAt (const char8* category, int32 position) const;
	FComponentDescription* findByRuntimeNumber (const char8* category, int32 number) const;
	/** The description named as the object's class, else as one of its bases. */
	FComponentDescription* findForObject (FObject* object, const char8* category) const;
	const char8* getNameById (const char* classId) const;
	bool isActiveById (const char* classId) const;
	int32 countDescriptions () const;
	FComponentDescription* getDescription (int32 index) const;

	// ---- creation (null when nothing is found or made) ----
	FUnknown* createInstance (FUnknown* context, const char8* category, const char8* name);
	FUnknown* createInstanceById (FUnknown* context, const char* classId);
	FUnknown* createInstanceAt (FUnknown* context, const char8* category, int32 position);
	FUnknown* createForObject (FObject* object, const char8* category);
	FUnknown* newInstanceById (const char* classId, bool delegating);
	/** The plain forms' objects when they are of the class or derive from it
	 * (else released): the object itself, one reference for the caller. */
	FObject* createInstanceAs (const char8* className, FUnknown* context, const char8* category, const char8* name);
	FObject* createInstanceByIdAs (const char8* className, FUnknown* context, const char* classId);
	FObject* createInstanceAtAs (const char8* className, FUnknown* context, const char8* category, int32 position);

	/** Writes the availability of every class of the category. */
	void saveAvailability (const char8* category);
	/** A new menu of the category's classes (title the name, tag the
	 * position, the class ID's text as the item's name); null when empty.
	 * Defined by the user interface library, which owns menus. */
	UMenu* makeMenu (const char8* category, CmObject* target);
	/** A new string-list value of the category's class names in order; null
	 * when the category is empty. Defined by the user interface library. */
	UStringListValue* makeNameListValue (const char8* category);

	// ---- compiled-in classes and view components ----
	bool registerCompiledInClass (int32 cardinality, const char8* name, const char8* category, const char* classId,
	                              FCompiledInComponentDescription::Callback callback, void* userData);
	bool registerView (const char8* modelClass, const char8* viewName, FViewComponent::CreateFunction create);
	/** The view of the component for the object's exact class, else the
	 * first for one of its bases (index: which match, 0 the first). */
	CmObject* createView (CmObject* model, void* data, const char8* viewName, int32 index = 0);
	int32 countViews (CmObject* model, const char8* viewName) const;
	bool hasView (const char8* modelClass, const char8* viewName) const;
	bool unregisterView (const char8* modelClass, const char8* viewName);

	// ---- plug-in instances and wrappers ----
	/** Sets or clears the resident flag of the module of a plug-in class;
	 * false when the class has no module. */
	bool setModuleResident (const char* classId, bool on);
	static void addWrapperForInterface (const FUID& interfaceId, FPluginWrapper::Callback callback);
	static void addWrapperForCategory (const char8* category, FPluginWrapper::Callback callback);
	/** The first interface wrapper the object answers, called with a
	 * temporary wrapper; null when none applies. */
	FUnknown* wrapObject (FUnknown* object);
	/** Runs the wrappers over a new plug-in object in the order added; the
	 * first replacement wins. anyApplied tells whether a wrapper was tried. */
	static FUnknown* applyWrappers (CmDelegatingUnknown* object, FPluginComponent* component, FUnknown* context,
	                                bool& anyApplied);

	// ---- IComponentFactory ----
	int32 countClasses (const char8* category) override;
	const char8* getClassName (const char8* category, int32 position) override;
	FUnknown* createClassInstance (const char8* category, const char8* name) override;
	void releaseInstance (FUnknown* object) override;
	tresult registerFactoryClasses (IModuleFactory* factory, FUnknown* provider) override;

private:
	/** First and end index of the run of the category in the list. */
	bool findRun (const char8* category, int32& first, int32& end) const;
	bool addPluginComponent (FModule* module, const ModuleClassInfoW& info, const char16* path,
	                         const char16* location);

	std::vector<FComponentDescription*> descriptions; ///< sorted; one reference each
	std::vector<FViewComponent*> views;               ///< in registration order; one reference each
	std::vector<String> acceptedCategories;
	std::vector<String> uncachedClassNames;
	bool processInstance = false;
};

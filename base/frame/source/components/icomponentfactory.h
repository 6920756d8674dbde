// The component registry as plug-ins see it: count and create components by
// category and name, give back bare instances, and register the classes of a
// factory the host has already loaded. Created through the class registry
// with this interface's ID.
#pragma once

#include "core/funknown.h"

class IModuleFactory;

/** Operations keep this order. Texts are 8-bit. Main thread. */
class IComponentFactory : public FUnknown
{
public:
	/** The number of components of the category. */
	virtual int32 countClasses (const char8* category) = 0;
	/** The 8-bit name of the component at the position of the category; null. */
	virtual const char8* getClassName (const char8* category, int32 position) = 0;
	/** A new bare instance (one reference for the caller) of the component of
	 * that category and name, or, with the category "UID", of the component
	 * whose class ID is the name in 32-digit text form; null. */
	virtual FUnknown* createClassInstance (const char8* category, const char8* name) = 0;
	/** Gives back an instance from createClassInstance (and releases it). */
	virtual void releaseInstance (FUnknown* object) = 0;
	/** Registers the classes of a factory that a loaded module owns; provider
	 * (may be null) may offer IComponentPathProvider. 0 done, 2 when no
	 * module has that factory. */
	virtual tresult registerFactoryClasses (IModuleFactory* factory, FUnknown* provider) = 0;

	static constexpr FUID iid{0x7EA3DDA1, 0x07904977, 0x97A48588, 0xC1B71185};

protected:
	~IComponentFactory () = default;
};

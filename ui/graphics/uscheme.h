// UScheme, first cut: the process-wide scheme pointers (default, current,
// override, system) and the two initialisations the application runs at
// start-up. Colours, brushes, pens, fonts and metrics come with the scheme
// work of the graphics resources, which extends this class.
#pragma once

#include "objects/cmobject.h"

class UBrush;
class UColor;

class UScheme : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (UScheme, CmObject)

	/** Fills the default colour table. */
	virtual void initDefaultColors () {}
	/** Fills the default font table. */
	virtual void initDefaultFonts () {}
	/** The scheme's colour of that name; false when it has none (the first
	 * cut has no colour table). */
	virtual bool findColor (const char* name, UColor& color) { return false; }
	/** The brush of a colour index (17 "windowback", 22 "workarea", ...); null
	 * while the scheme has no brush table. No reference is added. */
	virtual UBrush* getBrush (int32 index) { return nullptr; }

	/** The process-wide schemes; each pointer holds one reference. Main thread. */
	static UScheme* getDefault () { return defaultScheme; }
	static UScheme* getCurrent () { return currentScheme; }
	static UScheme* getOverride () { return overrideScheme; }
	static UScheme* getSystem () { return systemScheme; }
	/** Each setter adds a reference to the new scheme and releases the old. */
	static void setDefault (UScheme* scheme) { replace (defaultScheme, scheme); }
	static void setCurrent (UScheme* scheme) { replace (currentScheme, scheme); }
	static void setOverride (UScheme* scheme) { replace (overrideScheme, scheme); }
	static void setSystem (UScheme* scheme) { replace (systemScheme, scheme); }
	/** Releases all four and clears the pointers (the controller's end). */
	static void releaseAll ();

private:
	static UScheme* defaultScheme;
	static UScheme* currentScheme;
	static UScheme* overrideScheme;
	static UScheme* systemScheme;

	static void replace (UScheme*& slot, UScheme* scheme);
};

/** The process-wide delegating scheme: the scheme of views without parent.
 * It forwards every question to the current scheme (none: the base
 * answers). A static object, never counted down to zero. Main thread. */
class UDelegatingScheme : public UScheme
{
public:
	DECLARE_ABSTRACT_CMCLASS (UDelegatingScheme, UScheme)

	static UDelegatingScheme* current ();

	bool findColor (const char* name, UColor& color) override;
	UBrush* getBrush (int32 index) override;
};

#include "ui/graphics/uscheme.h"

DEFINE_ABSTRACT_FCLASS (UScheme, &CmObject::metaClass, 1);

UScheme* UScheme::defaultScheme = nullptr;
UScheme* UScheme::currentScheme = nullptr;
UScheme* UScheme::overrideScheme = nullptr;
UScheme* UScheme::systemScheme = nullptr;

void UScheme::replace (UScheme*& slot, UScheme* scheme)
{
	if (scheme)
		scheme->addRef ();
	if (UScheme* old = slot)
	{
		slot = nullptr;
		old->release ();
	}
	slot = scheme;
}

void UScheme::releaseAll ()
{
	setDefault (nullptr);
	setCurrent (nullptr);
	setOverride (nullptr);
	setSystem (nullptr);
}

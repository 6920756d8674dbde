#include "ui/graphics/uscheme.h"

DEFINE_ABSTRACT_FCLASS (UScheme, &CmObject::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (UDelegatingScheme, &UScheme::metaClass, 1);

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

UDelegatingScheme* UDelegatingScheme::current ()
{
	static UDelegatingScheme scheme;
	return &scheme;
}

bool UDelegatingScheme::findColor (const char* name, UColor& color)
{
	UScheme* target = getCurrent ();
	return target != nullptr && target != this && target->findColor (name, color);
}

UBrush* UDelegatingScheme::getBrush (int32 index)
{
	UScheme* target = getCurrent ();
	return target != nullptr && target != this ? target->getBrush (index) : nullptr;
}

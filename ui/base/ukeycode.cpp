#include "ui/base/ukeycode.h"

#include "core/fstring.h"

bool UKeyCode::equals (const UKeyCode& other) const
{
	if (virtualKey != other.virtualKey || modifiers != other.modifiers)
		return false;
	if (virtualKey != 0)
		return character == other.character;
	return toLowerChar16 (character) == toLowerChar16 (other.character);
}

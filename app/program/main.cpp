// Program entry of Velora Dozu.
#include <cstdio>

int main(int argc, char** argv)
{
	std::printf("Velora Dozu\n");
	return 0;
}

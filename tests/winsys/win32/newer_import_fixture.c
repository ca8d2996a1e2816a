/* A program that imports a function Windows XP lacks (GetTickCount64,
   added with Vista), for the check of the import tables to find. It is
   built, never run. The headers are held to Windows XP, so the function is
   declared here. */
__declspec(dllimport) unsigned long long __stdcall GetTickCount64(void);

int main(void) {
    return (int)(GetTickCount64() & 1u);
}

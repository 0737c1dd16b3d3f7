// Counting this process's GDI objects, to show that repeated drawing leaks none.
#pragma once

// GetGuiResources' count where the system keeps one; under Wine, which reports 0 there, the
// live entries of the process's GDI handle table. -1 when neither can be read.
int GdiObjectsInUse();

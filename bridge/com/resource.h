// Resource ids of Tourgate.dll.
#pragma once

#define IDD_PROCRESSFORM 201
#define IDC_PROGRESS1 201

"""python3 -m mivex_tango INSTANCE [Tango options]"""

from . import main

main()

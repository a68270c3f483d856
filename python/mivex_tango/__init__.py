"""A Tango device server for the WYNMivex ADC submodule, over mivexd and its Python client."""

from .device import MivexAdc

SERVER_NAME = "mivex-tango"

__all__ = ["MivexAdc", "SERVER_NAME", "main"]


def main(args=None):
    """Runs the device server: mivex-tango INSTANCE [Tango options]."""
    import sys

    from tango.server import run

    return run((MivexAdc,), args=[SERVER_NAME] + list(sys.argv[1:] if args is None else args))

import './index.css';
import { startApp } from './app/startApp';
import { routeWindow } from './app/windowEntry';
import './calls/panel/overlay/overlayPages';

const element = document.getElementById('root');
if (element) void routeWindow(element, startApp);
